/*
 * Turns a loop id into a string literal, so the result is never null and is never freed.
 */
#include "MessageLoopId.h"

namespace Quillmoor {

const char* GetLoopTraceName(int nLoopId)
{
    switch (nLoopId) {
    case ML_MAIN:
        return "ML_MAIN";
    case ML_HELPER:
        return "ML_HELPER";
    case ML_SDK:
        return "ML_SDK";
    case ML_TEST:
        return "ML_TEST";
    default:
        return "UNKNOWN";
    }
}

}  // namespace Quillmoor
