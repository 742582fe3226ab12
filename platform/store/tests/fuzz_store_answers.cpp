// What the store's server hands the payment queue: the first byte picks the answer (products,
// a payment, the unfinished or restored transactions), the rest is its text.
#include "platform/store/vxpStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Vyx::Platform::Store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The queue takes at most 1 MiB of an answer.
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        ProductsResponse response;
        readProductsAnswer(text, response);
        break;
    }
    case 1:
    {
        Transaction t;
        readPaymentAnswer(text, t);
        break;
    }
    default:
        readTransactionsAnswer(text);
        break;
    }
    return 0;
}
