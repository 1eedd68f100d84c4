#include "ui/options_dialog.h"
