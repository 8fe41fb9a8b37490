#pragma once

// Starts libsodium once per process; throws CoreError when it cannot start.
// Every use of the library calls it first.
void InitSodium();
