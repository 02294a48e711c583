#pragma once

// Reports each change of the keyboard focus on the focus log: the focused
// control's window and the nearest named control, e.g. "foco
// FrmNmPInde/DBGrid1". Nothing when the log is off.
void logFocusChanges();
