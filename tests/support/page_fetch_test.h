// What the engine's page tests share: the texts in the edit boxes, result pages of numbered rows and how the
// list shows them, and a fixture that fetches a page from a server on 127.0.0.1 into a RecordingView.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixture_server.h"
#include "query/gbk.h"
#include "query/postcode_service.h"
#include "query/result_page.h"
#include "recording_view.h"

using Cells = std::array<std::string, 5>;

inline const std::string kFailed = "失败";
inline const std::string kPager = query::kPageMarker;

// What the three edit boxes hold in most tests; none of it occurs in the pages served.
inline const std::string kProvince = "北京";
inline const std::string kCity = "市辖区";
inline const std::string kCounty = "东城";

inline std::string postcodeOf(int i)
{
    return std::to_string(100000 + i);
}

inline std::string placeOf(int i)
{
    return "胡同" + std::to_string(i);
}

// Rows 0 to count - 1 of a result page, each with its own postcode and place.
inline std::vector<std::string> numberedRows(int count)
{
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(resultRow(postcodeOf(i), "北京市", "东城区", placeOf(i)));
    return rows;
}

// A row as the list shows it: the edit boxes' texts in the first three columns.
inline Cells listedRow(const std::string& place, const std::string& postcode)
{
    return {kProvince, kCity, kCounty, place, postcode};
}

class PageFetchTest : public ::testing::Test
{
protected:
    void askService(const std::string& baseUrl)
    {
        m_service = std::make_unique<query::PostcodeService>(baseUrl);
    }

    void fetch(int32_t pageNumber = 1, bool probeOnly = false)
    {
        query::fetchResultPage(m_view, *m_service, pageNumber, m_block, probeOnly);
    }

    std::string pageUrl() const { return m_service->pageUrl(1, m_view.province, m_view.city, m_view.county); }
    std::string blockUtf8() const { return query::utf8FromGbk(m_block); }

    // Every fetch ends with an empty list, "失败" shown once and no block handed back.
    void expectFailedFetch()
    {
        EXPECT_EQ(m_view.utf8Messages(), std::vector<std::string>{kFailed});
        EXPECT_TRUE(m_view.rows.empty());
        EXPECT_TRUE(m_block.empty());
    }

    RecordingView m_view{kProvince, kCity, kCounty};
    std::unique_ptr<query::PostcodeService> m_service;
    query::Text m_block = "stale";
};
