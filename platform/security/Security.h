#pragma once
// The Security framework stand-in: digest transforms.
#include "platform/security/SecTransform.h"
