// Small helpers shared by the engine tests.
#pragma once

#include <string>

#include "KvCore/KvError.h"

// The code of the KvError that call throws, 0 when it returns normally; with message,
// the error's text is stored there too.
template <class Call>
unsigned long ErrorOf(Call&& call, std::string* message = nullptr)
{
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        if (message != nullptr && e.GetMessage() != nullptr)
            *message = e.GetMessage();
        return e.GetErr();
    }
    return 0;
}
