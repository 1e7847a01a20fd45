#include "documents/node.h"
