/*
 * Hands out one shared notifier, created on the first instance() call.
 */
#include "ReaderNotifier.h"

ReaderNotifier* ReaderNotifier::instance()
{
    static ReaderNotifier notifier;
    return &notifier;
}
