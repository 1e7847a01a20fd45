#include "diagnostics/fatal_report.h"
