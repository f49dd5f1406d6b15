// The bundled service inside a test's own process on a free port of 127.0.0.1, alone or as a test suite's,
// a data file's places read apart from the service's own reader, and a page of the service as the client's
// engine lists it.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/place_query.h"
#include "query/postcode_service.h"
#include "query/result_page.h"
#include "recording_view.h"
#include "service/postcode_server.h"

namespace places {

// How GoogleTest names a query in its messages.
inline void PrintTo(const PlaceQuery& query, std::ostream* out)
{
    *out << "\"" << query.province << "\" \"" << query.city << "\" \"" << query.county << "\"";
}

} // namespace places

class InProcessService
{
public:
    explicit InProcessService(const std::string& dataFile, const std::string& namesFile = std::string(),
                              const std::string& townsFile = std::string())
    {
        if (!m_catalogue.readFile(dataFile).empty())
            throw std::runtime_error("the service refuses " + dataFile);
        if (!namesFile.empty() && !m_catalogue.readNamesFile(namesFile).empty())
            throw std::runtime_error("the service refuses " + namesFile);
        if (!townsFile.empty() && !m_catalogue.readTownsFile(townsFile).empty())
            throw std::runtime_error("the service refuses " + townsFile);
        start();
    }
    // The places with everything read beside them as the service's own reader reads it (the pinyin and the
    // places beyond the mainland too).
    explicit InProcessService(const places::DataFiles& files)
    {
        if (!places::readCatalogue(m_catalogue, files, "the test's service"))
            throw std::runtime_error("the service refuses " + files.places);
        start();
    }
    ~InProcessService()
    {
        m_server->stop();
        m_thread.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }
    const places::Catalogue& catalogue() const { return m_catalogue; }

private:
    void start()
    {
        m_server = std::make_unique<service::PostcodeServer>(m_catalogue);
        m_port = m_server->listen(0);
        if (m_port <= 0)
            throw std::runtime_error("the service found no free port");
        m_thread = std::thread([this] { m_server->serve(); });
    }

    places::Catalogue m_catalogue;
    std::unique_ptr<service::PostcodeServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The file's places in file order, split at tabs without any checks.
inline std::vector<places::Place> placesOfFile(const std::string& path)
{
    std::ifstream file(path);
    std::vector<places::Place> places;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        places.push_back({fields.at(0), fields.at(1), fields.at(2), fields.at(3), fields.at(4)});
    }
    return places;
}

// A row as the client lists it: place and postcode, in UTF-8.
using ListedRow = std::pair<std::string, std::string>;

struct Listing
{
    std::vector<ListedRow> rows;
    std::vector<std::string> messages;
    query::Text block;
};

// A test suite's one service on the file File (with the older names in Names and the towns in Towns, when
// given), started before its first test and ended after its last.
template <const char* File, const char* Names = nullptr, const char* Towns = nullptr>
class ServiceSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_service = new InProcessService(File, Names == nullptr ? "" : Names, Towns == nullptr ? "" : Towns);
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    static const places::Catalogue& catalogue() { return s_service->catalogue(); }

    static InProcessService* s_service;
};
template <const char* File, const char* Names, const char* Towns>
InProcessService* ServiceSuite<File, Names, Towns>::s_service = nullptr;

// Page page of the query typed into the three boxes, as the engine fills the list for it.
inline Listing listPage(const std::string& baseUrl, const places::PlaceQuery& typed, int32_t page)
{
    RecordingView view(typed.province, typed.city, typed.county);
    const query::PostcodeService postcodeService(baseUrl);
    query::Text block = "left over";
    query::fetchResultPage(view, postcodeService, page, block, false);
    Listing listing{{}, view.utf8Messages(), block};
    for (const auto& cells : view.utf8Rows())
        listing.rows.emplace_back(cells[3], cells[4]);
    return listing;
}
