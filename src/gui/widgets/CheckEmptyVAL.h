#pragma once

class QWidget;

// The required-field check of a data window. Walks the window's edit boxes,
// lists and multi-line boxes in the order they were created; a control whose
// frame is red is required, and missing when its text is empty (a multi-line
// box's after trimming). Disabled and hidden controls are skipped; a control
// on a tab page that is not in front counts as shown. At the first missing
// control its pages come to front, it takes the focus, a warning names it by
// its hint, and the answer is true. False, without a message, when nothing is
// missing.
bool CheckEmptyVAL(QWidget *cForm);
