#pragma once

class ResultTable;

// The first row of in whose columns (by name, without regard to case) hold
// the same values as row of from, NULL matching NULL only; -1 when there is
// none. Finds a row again after its list was read anew.
int SameRow(const ResultTable &from, int row, const ResultTable &in);
