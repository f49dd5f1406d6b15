// A query as the three boxes held it when "GET" was pressed, as GBK: what its worker and its paging ask for.
#pragma once

#include "query/text.h"

struct QueryTexts
{
    query::Text province;
    query::Text city;
    query::Text county;
};
