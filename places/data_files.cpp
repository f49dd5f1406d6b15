// Finding the national data from where the running program lies, so that an installed tree may be moved.
#include "places/data_files.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "places/other_regions.h"
#include "places/pinyin_names.h"

namespace places {

// The program's own path is read from /proc/self/exe. When that read fails, or the installed
// folder's parent is not a directory, the path built in at compile time is used. is_directory
// takes an error code, so a missing folder gives false rather than an exception.
std::string shippedFile(const char* name)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // An installed program has its data folder's parent (share/) beside its own folder; it reads the
        // installed files or none, so that a broken installation is named rather than patched over with
        // whatever the build tree holds.
        const std::filesystem::path installedFolder = program.parent_path() / DATA_DIR_FROM_PROGRAM;
        if (std::filesystem::is_directory(installedFolder.parent_path(), error))
            return (installedFolder / name).lexically_normal().string();
    }
    return (std::filesystem::path(SHIPPED_DATA_DIR) / name).string();
}

std::string shippedDataFile()
{
    return shippedFile("post_offices.tsv");
}

std::string shippedNamesFile()
{
    return shippedFile("division_names.tsv");
}

std::string shippedTownsFile()
{
    return shippedFile("towns.tsv");
}

// False for an option that is not one of the three, so the caller can try its other options;
// --data sets no flag of its own.
bool DataFiles::take(const std::string& option, const std::string& value)
{
    if (option == "--data") {
        places = value;
    } else if (option == "--names") {
        names = value;
        namesGiven = true;
    } else if (option == "--towns") {
        towns = value;
        townsGiven = true;
    } else {
        return false;
    }
    return true;
}

// Run after every option is taken: with a places file other than the shipped one, the shipped
// names, towns and pinyin are dropped unless given, so they are not applied to other divisions.
// Pinyin goes with whether names were given.
void DataFiles::settle()
{
    if (!namesGiven && places != shippedDataFile())
        names.clear();
    if (!townsGiven && places != shippedDataFile())
        towns.clear();
    if (!namesGiven && places != shippedDataFile())
        pinyin.clear();
}

// Every companion file is looked for in the places file's folder; the given flags stay false.
DataFiles dataFilesBeside(const std::string& places)
{
    const std::filesystem::path folder = std::filesystem::path(places).parent_path();
    DataFiles files;
    files.places = places;
    files.names = (folder / "division_names.tsv").string();
    files.towns = (folder / "towns.tsv").string();
    files.pinyin = (folder / "division_pinyin.tsv").string();
    files.characters = (folder / "character_pinyin.tsv").string();
    files.regions = (folder / "other_regions.tsv").string();
    return files;
}

namespace {

// True only when there is no error, so callers can stop at the first file that reports one.
bool reportErrors(const std::string& file, const std::vector<LineError>& errors)
{
    for (const LineError& error : errors) {
        std::cerr << file;
        if (error.line > 0)
            std::cerr << ":" << error.line;
        std::cerr << ": " << error.reason << "\n";
    }
    return errors.empty();
}

} // namespace

// The places come first, because names, towns and pinyin are read against their divisions; an
// empty path skips an optional file. Reading stops at the first file that is not sound, and what
// was read before it stays in the catalogue.
bool readCatalogue(Catalogue& catalogue, const DataFiles& files, const std::string& program)
{
    if (!reportErrors(files.places, catalogue.readFile(files.places))) {
        std::cerr << program << ": the data file is not sound\n";
        return false;
    }
    if (catalogue.places().empty()) {
        std::cerr << files.places << ": holds no places\n" << program << ": there is nothing to serve\n";
        return false;
    }
    if (!files.names.empty() && !reportErrors(files.names, catalogue.readNamesFile(files.names))) {
        std::cerr << program << ": the names file is not sound\n";
        return false;
    }
    if (!files.towns.empty() && !reportErrors(files.towns, catalogue.readTownsFile(files.towns))) {
        std::cerr << program << ": the towns file is not sound\n";
        return false;
    }
    if (!files.pinyin.empty()) {
        auto pinyin = std::make_shared<PinyinNames>();
        // With ||, the character file is read only when the division pinyin is sound; the pinyin
        // is set on the catalogue only when both are.
        if (!reportErrors(files.pinyin, pinyin->readDivisionsFile(files.pinyin, catalogue)) ||
            !reportErrors(files.characters, pinyin->readCharactersFile(files.characters))) {
            std::cerr << program << ": the pinyin files are not sound\n";
            return false;
        }
        catalogue.setPinyin(std::move(pinyin));
    }
    if (!files.regions.empty()) {
        auto regions = std::make_shared<OtherRegions>();
        if (!reportErrors(files.regions, regions->readFile(files.regions))) {
            std::cerr << program << ": the file of the places beyond the mainland is not sound\n";
            return false;
        }
        catalogue.setOtherRegions(std::move(regions));
    }
    return true;
}

} // namespace places
