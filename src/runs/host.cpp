#include "runs/host.h"
