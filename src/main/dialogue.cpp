#include "main/dialogue.h"
