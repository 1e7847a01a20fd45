#include "documents/reader.h"
