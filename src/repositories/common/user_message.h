#pragma once

// The user-facing failure lives in core, where the mail transport the server shares can raise it too.
#include "core/utils/user_message.h"
