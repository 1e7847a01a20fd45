#include "diagnostics/io_error.h"
