#pragma once

#include "core/Presenters/AppAlert.h"

namespace lumetra::AlertDialog {

// Shows the alert modally, on top and activated. The index of the chosen button; -1 when it was
// dismissed without one.
int run(const AppAlert& alert);

} // namespace lumetra::AlertDialog
