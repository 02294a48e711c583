#pragma once

class TFrmNmPInde;

// The editor's "Rangos" menu: the coverage check, the range finder and the
// picture of the table, each a window of its own beside the editor that
// follows the ranges grid.
void addRangeCommands(TFrmNmPInde* editor);
