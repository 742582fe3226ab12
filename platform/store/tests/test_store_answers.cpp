// The store's answers read from their text: fields of another type read as empty, and text
// that is no answer gives none.
#include <gtest/gtest.h>

#include "platform/store/vxpStore.h"

using namespace Vyx::Platform::Store;

TEST(StoreAnswers, ProductsKeepWhatIsTextAndDropTheRest)
{
    ProductsResponse r;
    ASSERT_TRUE(readProductsAnswer(
        R"({"products":[{"id":"p1","title":"One","price":"0.99"},{"id":7},{"id":"p2","title":5,"price":null},3],)"
        R"("invalid":["p3",1]})",
        r));
    ASSERT_EQ(r.products.size(), 2u);
    EXPECT_EQ(r.products[0].localizedTitle, "One");
    EXPECT_EQ(r.products[0].price, "0.99");
    EXPECT_EQ(r.products[1].productIdentifier, "p2");
    EXPECT_EQ(r.products[1].localizedTitle, "");
    EXPECT_EQ(r.products[1].price, "");
    EXPECT_EQ(r.invalidProductIdentifiers, std::vector<std::string>{"p3"});
    for (const char* notAnswer : {"", "[1,2]", "{\"products\":", "\"text\"", "{\"products\":\"\xff\"}"})
    {
        ProductsResponse none;
        EXPECT_FALSE(readProductsAnswer(notAnswer, none)) << notAnswer;
    }
}

// A product without a shown price takes one made from its amount and currency code.
TEST(StoreAnswers, APriceIsMadeFromItsAmountAndCurrency)
{
    const struct
    {
        const char* amount;
        const char* currency;
        const char* shown;
    } cases[] = {{"0.99", "USD", "$0.99"}, {"0.99", "EUR", "\xe2\x82\xac" "0.99"}, {"120", "JPY", "JPY 120"},
                 {"0.99", "", "0.99"},     {"", "USD", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(priceText(c.amount, c.currency), c.shown) << c.amount << " " << c.currency;
    ProductsResponse r;
    ASSERT_TRUE(readProductsAnswer(R"({"products":[{"id":"a","amount":"0.99","currency":"EUR"},)"
                                   R"({"id":"b","price":"Free","amount":"0.99","currency":"USD"},)"
                                   R"({"id":"c","amount":0.99,"currency":"USD"}]})",
                                   r));
    ASSERT_EQ(r.products.size(), 3u);
    EXPECT_EQ(r.products[0].price, "\xe2\x82\xac" "0.99");
    EXPECT_EQ(r.products[1].price, "Free"); // the shown text stands
    EXPECT_EQ(r.products[2].price, "");     // an amount that is no text is none
}

TEST(StoreAnswers, TransactionsNeedTheirIdentityAndReadOtherFieldsAsText)
{
    struct Row
    {
        const char* text;
        bool read;
        TransactionState state;
    };
    const Row rows[] = {
        {R"({"transaction":{"id":"t","product":"p","state":"purchased","receipt":"r"}})", true, TransactionState::Purchased},
        {R"({"transaction":{"id":"t","product":"p","state":"failed","error":"no"}})", true, TransactionState::Failed},
        {R"({"transaction":{"id":"t","product":"p","state":7,"receipt":[],"error":{}}})", true, TransactionState::Purchasing},
        {R"({"transaction":{"id":1,"product":"p","state":"purchased"}})", false, TransactionState::Purchasing},
        {R"({"transaction":{"id":"t","state":"purchased"}})", false, TransactionState::Purchasing},
        {R"({"transaction":"t"})", false, TransactionState::Purchasing},
        {R"([{"transaction":{}}])", false, TransactionState::Purchasing},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        Transaction t;
        EXPECT_EQ(readPaymentAnswer(row.text, t), row.read);
        if (row.read)
        {
            EXPECT_EQ(t.state, row.state);
        }
    }
    const std::vector<Transaction> list = readTransactionsAnswer(
        R"({"transactions":[{"id":"t1","product":"p1","state":"purchased","receipt":5},{"product":"x"},5,)"
        R"({"id":"t2","product":"p2","state":"failed","error":"declined"}]})");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].receipt, "");
    EXPECT_EQ(list[1].error, "declined");
    EXPECT_TRUE(readTransactionsAnswer(R"({"transactions":{}})").empty());
    EXPECT_TRUE(readTransactionsAnswer("not json").empty());
}
