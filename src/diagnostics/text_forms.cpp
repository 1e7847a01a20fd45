#include "diagnostics/text_forms.h"
