#pragma once

#include "KWTask.h"

#include <functional>
#include <memory>
#include <utility>

namespace Quillmoor {

// A task over one bound call whose result (of type T) is discarded.
template <typename T>
class CKWConcreteTask : public CKWTask
{
public:
    explicit CKWConcreteTask(std::function<T()> call) : m_call(std::move(call)) {}

    int Execute() override
    {
        RunAndTrace([this] {
            if (m_call)
                m_call();
        });
        return 1;
    }

private:
    std::function<T()> m_call;
};

// A task that calls (pObject->*pMember)(args...) with copies of args taken now.
// The object must outlive the task: stop the loop before destroying it.
template <typename T, typename Class, typename... Params, typename... Args>
CKWTaskPtr MakeMemberTask(T (Class::*pMember)(Params...), Class* pObject, Args&&... args)
{
    return std::make_shared<CKWConcreteTask<T>>(
        std::bind(pMember, pObject, std::forward<Args>(args)...));
}

}  // namespace Quillmoor
