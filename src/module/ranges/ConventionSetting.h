#pragma once
#include "IndemnityRange.h"

class QComboBox;
class QWidget;

// The bound convention each user last chose for the range checks, kept in
// the user's own settings so that the next check reads the table the same way.
ranges::BoundConvention savedConvention();
void saveConvention(ranges::BoundConvention convention);

// A selector of the two conventions, set to the saved one; a choice is
// saved at once.
QComboBox* conventionSelector(QWidget* parent);
ranges::BoundConvention selectedConvention(const QComboBox* selector);
