// Where the national data is found: installed, in the data folder beside the programs' folder; in the build
// tree, in the sources. The service and the batch command read the same files.
#pragma once

#include <string>

#include "places/catalogue.h"

namespace places {

// The file of that name among the national data.
std::string shippedFile(const char* name);

// The post offices, the older and other names of their divisions, and the towns of their counties.
std::string shippedDataFile();
std::string shippedNamesFile();
std::string shippedTownsFile();

// The files a catalogue is read from: the places, and the older names and towns made for them.
struct DataFiles
{
    std::string places = shippedDataFile();
    std::string names = shippedNamesFile();
    std::string towns = shippedTownsFile();
    // The pinyin made for the national data's divisions, and the places beyond the mainland.
    std::string pinyin = shippedFile("division_pinyin.tsv");
    std::string characters = shippedFile("character_pinyin.tsv");
    std::string regions = shippedFile("other_regions.tsv");
    bool namesGiven = false;
    bool townsGiven = false;

    // Takes the value of --data, --names or --towns; false for any other option.
    bool take(const std::string& option, const std::string& value);
    // Names and towns belong to the data they were made for: other places come without them unless given.
    void settle();
};

// The places of a file, with the older names and towns that lie beside it as they lie beside the national
// data.
DataFiles dataFilesBeside(const std::string& places);

// Reads the files into catalogue; false with every error on stderr, each with its file and line, and a
// last line that says which file the program (its name first) refuses.
bool readCatalogue(Catalogue& catalogue, const DataFiles& files, const std::string& program);

} // namespace places
