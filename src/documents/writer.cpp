#include "documents/writer.h"
