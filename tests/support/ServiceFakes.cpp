// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ServiceFakes.h"

namespace fakes {

platform::MsgAnswer FakeMessageBoxes::show(const platform::MessageRequest& request)
{
    shown.push_back(request);
    if (whileOpen)
        whileOpen(request);
    if (!answers.empty()) {
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    if (request.buttons != platform::MsgButtons::Ok)
        return request.defaultButton;
    return platform::MsgAnswer::Ok;
}

} // namespace fakes
