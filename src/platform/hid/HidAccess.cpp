/*
 * Defines the base's constructor, which passes on the parent, and destructor.
 */
#include "HidAccess.h"

HidAccess::HidAccess(QObject* pParent) : QObject(pParent) {}

HidAccess::~HidAccess() = default;
