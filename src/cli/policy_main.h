#pragma once

#include "jobs/exit_status.h"

namespace varnok {

// varnoksim-cli policy: which stop rule pays for a hall's 設定配分.
Exit PolicyMain(int argc, char** argv);

}  // namespace varnok
