#include "core/clipboardpayload.h"
