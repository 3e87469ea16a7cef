/*
 * Keeps the weak loop pointer for derived controls and gives them a Wake that does nothing.
 */
#include "KWMessageControl.h"

namespace Quillmoor {

CKWMessageControl::CDelegate::~CDelegate() = default;

CKWMessageControl::CKWMessageControl(std::weak_ptr<CDelegate> pLoop) : m_pLoop(std::move(pLoop)) {}

CKWMessageControl::~CKWMessageControl() = default;

void CKWMessageControl::Wake() {}

}  // namespace Quillmoor
