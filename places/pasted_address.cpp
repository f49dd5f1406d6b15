// Parts of a pasted value told apart by labels, digits, the country and the shape of a person's name.
#include "places/pasted_address.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "places/utf8.h"

namespace places {
namespace {

constexpr std::array<std::string_view, 33> kSeparators = {
    " ",  "\t", "\r", "\n", "\v", "\f", "\u3000", "\u00A0", ",",  "，", ";",
    "；", "|",  "｜", "/",  "／", "、", "。",     "(",      ")",  "（", "）",
    "[",  "]",  "【", "】", "<",  ">",  "《",     "》",     "「", "」", "\\"};
constexpr std::array<std::string_view, 2> kColons = {":", "："};

enum class Part {
    Unlabelled,
    Person,
    Phone,
    Address,
    Postcode,
    Other,
};

struct Label
{
    std::string_view word;
    Part part;
};

// The labels of order forms and shop exports, simplified and traditional.
constexpr std::array<Label, 47> kLabels = {{
    {"收件人姓名", Part::Person}, {"收货人姓名", Part::Person}, {"收件人", Part::Person},
    {"收货人", Part::Person},     {"收貨人", Part::Person},     {"联系人", Part::Person},
    {"聯繫人", Part::Person},     {"聯系人", Part::Person},     {"寄件人", Part::Person},
    {"发件人", Part::Person},     {"姓名", Part::Person},       {"名字", Part::Person},
    {"联系电话", Part::Phone},    {"聯繫電話", Part::Phone},    {"联系方式", Part::Phone},
    {"手机号码", Part::Phone},    {"手机号", Part::Phone},      {"手机", Part::Phone},
    {"手機", Part::Phone},        {"电话号码", Part::Phone},    {"电话", Part::Phone},
    {"電話", Part::Phone},        {"TEL", Part::Phone},         {"Tel", Part::Phone},
    {"tel", Part::Phone},         {"详细地址", Part::Address},  {"詳細地址", Part::Address},
    {"收货地址", Part::Address},  {"收貨地址", Part::Address},  {"收件地址", Part::Address},
    {"送货地址", Part::Address},  {"通讯地址", Part::Address},  {"家庭住址", Part::Address},
    {"所在地区", Part::Address},  {"所在地區", Part::Address},  {"所在地", Part::Address},
    {"省市区", Part::Address},    {"地址", Part::Address},      {"住址", Part::Address},
    {"地區", Part::Address},      {"地区", Part::Address},      {"邮政编码", Part::Postcode},
    {"邮编", Part::Postcode},     {"郵編", Part::Postcode},     {"备注", Part::Other},
    {"公司", Part::Other},        {"单位", Part::Other},
}};

// The country, longest first.
constexpr std::array<std::string_view, 2> kCountry = {"中华人民共和国", "中国"};

// Characters an address part may end with, which a person's name does not.
constexpr std::string_view kAddressEnds =
    "路街道巷号村镇乡区县市省州旗盟楼室栋幢弄组屯里院园庄城口湾坊场站厂局所";

// The commonest surnames, compound ones too: a short part that begins with none is not taken for a name.
constexpr std::string_view kSurnames =
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈"
    "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
    "常温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿关兰焦俞左柳甘祝包宁尚符舒阮柯纪梅童凌毕单"
    "季裴霍涂成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲房滕屈饶解牟艾尤阳时穆农司卓古吉缪简车项连芦麦褚"
    "娄窦戚岑景党宫费卜冷晏席卫米柏宗瞿桂全佟应臧闵苟邬边卞姬师和仇栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明佘"
    "池查麻苑迟邝";
constexpr std::array<std::string_view, 10> kCompoundSurnames = {"欧阳", "司马", "上官", "诸葛", "东方",
                                                                "南宫", "皇甫", "令狐", "慕容", "司徒"};
constexpr std::size_t kMinPhoneDigits = 7;
constexpr std::size_t kPostcodeDigits = 6;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters of a list, sorted, for a look by binary search.
std::vector<std::uint32_t> sortedCharacters(std::string_view list)
{
    std::vector<std::uint32_t> characters;
    for (std::size_t at = 0; at < list.size();)
        characters.push_back(nextCharacter(list, at));
    std::sort(characters.begin(), characters.end());
    return characters;
}

bool isAddressEnd(std::uint32_t character)
{
    static const std::vector<std::uint32_t> kEnds = sortedCharacters(kAddressEnds);
    return std::binary_search(kEnds.begin(), kEnds.end(), character);
}

bool isSurname(std::uint32_t character)
{
    static const std::vector<std::uint32_t> kFirst = sortedCharacters(kSurnames);
    return std::binary_search(kFirst.begin(), kFirst.end(), character);
}

// U+3400 to U+9FFF, as nextCharacter makes them: the bytes of their UTF-8 form.
bool isHan(std::uint32_t character)
{
    return character >= 0xE39080 && character <= 0xE9BFBF;
}

// Two to four Han characters, begun by a surname, ending in no word of an address: 张三, 欧阳娜娜, 南宫雪.
bool looksLikePersonName(std::string_view text)
{
    const std::u32string characters = charactersOf(text);
    if (characters.size() < 2 || characters.size() > 4)
        return false;
    for (std::uint32_t character : characters) {
        if (!isHan(character))
            return false;
    }
    if (isAddressEnd(characters.back()))
        return false;
    for (std::string_view compound : kCompoundSurnames) {
        if (startsWith(text, compound))
            return characters.size() >= 3;
    }
    return isSurname(characters.front());
}

struct Piece
{
    std::string_view text;
    Part part;
};

// The label at the front of text, or one ending it when atEnd.
const Label* labelAt(std::string_view text, bool atEnd)
{
    const Label* found = nullptr;
    for (const Label& label : kLabels) {
        // Every label is three bytes or more: their first three bytes tell most apart without a compare.
        const std::size_t at = atEnd ? text.size() - std::min(text.size(), label.word.size()) : 0;
        if (text.size() < label.word.size() || text[at] != label.word[0] || text[at + 1] != label.word[1] ||
            text[at + 2] != label.word[2])
            continue;
        const bool fits = atEnd ? endsWith(text, label.word) : startsWith(text, label.word);
        if (fits && (found == nullptr || label.word.size() > found->word.size()))
            found = &label;
    }
    return found;
}

// Whether text begins with the first character of a label: only then is it worth looking for one.
bool beginsLikeALabel(std::string_view text)
{
    static const std::vector<std::uint32_t> kFirst = [] {
        std::vector<std::uint32_t> first;
        for (const Label& label : kLabels)
            first.push_back(firstCharacter(label.word));
        std::sort(first.begin(), first.end());
        return first;
    }();
    return std::binary_search(kFirst.begin(), kFirst.end(), firstCharacter(text)) &&
           labelAt(text, false) != nullptr;
}

std::size_t markAt(std::string_view text, std::size_t at)
{
    for (std::string_view separator : kSeparators) {
        if (text.substr(at, separator.size()) == separator)
            return separator.size();
    }
    return 0;
}

std::size_t colonAt(std::string_view text, std::size_t at)
{
    for (std::string_view colon : kColons) {
        if (text.substr(at, colon.size()) == colon)
            return colon.size();
    }
    return 0;
}

// The value cut at separators, and before each label its colon ends (地址：, 电话:).
std::vector<Piece> cutAtSeparatorsAndLabels(std::string_view value)
{
    std::vector<Piece> pieces;
    Part next = Part::Unlabelled;
    std::size_t start = 0;
    auto close = [&](std::size_t end) {
        if (end > start)
            pieces.push_back({value.substr(start, end - start), next});
        next = Part::Unlabelled;
    };
    for (std::size_t at = 0; at < value.size();) {
        // A Han character (its lead byte E4 to E9) is neither a separator nor a colon.
        const auto lead = static_cast<unsigned char>(value[at]);
        if (lead >= 0xE4 && lead <= 0xE9) {
            at += std::max<std::size_t>(1, utf8CharacterLength(value.substr(at)));
            continue;
        }
        if (const std::size_t mark = markAt(value, at)) {
            close(at);
            at += mark;
            start = at;
            continue;
        }
        if (const std::size_t colon = colonAt(value, at)) {
            const std::string_view before = value.substr(start, at - start);
            if (const Label* label = labelAt(before, true)) {
                close(at - label->word.size());
                pieces.push_back({label->word, Part::Other});
                next = label->part;
            } else if (characterCount(before) <= 4) {
                // A label of its own making (收件：, 人名：): what follows is read by what it is.
                pieces.push_back({before, Part::Other});
                next = Part::Unlabelled;
            } else {
                close(at);
            }
            at += colon;
            start = at;
            continue;
        }
        at += std::max<std::size_t>(1, utf8CharacterLength(value.substr(at)));
    }
    close(value.size());
    return pieces;
}

// Phone numbers (seven digits or more, with +86 and dashes) cut out of the pieces, and six digits standing
// alone taken as a postcode.
std::vector<Piece> cutOutNumbers(const std::vector<Piece>& pieces, std::string& postcode)
{
    std::vector<Piece> cut;
    for (const Piece& piece : pieces) {
        std::string_view text = piece.text;
        std::size_t start = 0;
        for (std::size_t at = 0; at < text.size();) {
            if (!isDigit(text[at]) && !(text[at] == '+' && at + 1 < text.size() && isDigit(text[at + 1]))) {
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            std::size_t digits = isDigit(text[at]) ? 1 : 0;
            while (end < text.size() && (isDigit(text[end]) || text[end] == '-')) {
                digits += isDigit(text[end]) ? 1 : 0;
                ++end;
            }
            const bool followedByWord =
                end < text.size() && !isDigit(text[end]) && static_cast<unsigned char>(text[end]) >= 0x80;
            const bool alone = at == 0 && end == text.size();
            if (digits >= kMinPhoneDigits || (digits == kPostcodeDigits && (alone || !followedByWord))) {
                if (digits == kPostcodeDigits && postcode.empty())
                    postcode = std::string(text.substr(at, end - at));
                if (at > start)
                    cut.push_back({text.substr(start, at - start), piece.part});
                start = end;
            }
            at = end;
        }
        if (text.size() > start)
            cut.push_back({text.substr(start), piece.part});
    }
    return cut;
}

bool hasHan(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        if (isHan(nextCharacter(text, at)))
            return true;
    }
    return false;
}

} // namespace

PastedAddress addressInPasted(std::string_view value,
                              const std::function<FrontName(std::string_view)>& frontName)
{
    PastedAddress pasted;
    if (value.empty())
        return pasted;
    // Han characters alone, beginning with no label, no country and no surname, are an address or a name
    // as typed: the common case costs a look at each byte.
    bool plain = !value.empty() && !beginsLikeALabel(value);
    for (std::size_t at = 0; plain && at < value.size(); at += 3) {
        const auto lead = static_cast<unsigned char>(value[at]);
        plain = lead >= 0xE4 && lead <= 0xE9 && utf8CharacterLength(value.substr(at)) == 3;
    }
    for (std::string_view country : kCountry)
        plain = plain && !startsWith(value, country);
    if (plain && isSurname(firstCharacter(value)))
        plain = false;
    if (plain) {
        pasted.address = std::string(value);
        return pasted;
    }
    std::vector<Piece> pieces = cutOutNumbers(cutAtSeparatorsAndLabels(value), pasted.postcode);
    bool dropped = !pasted.postcode.empty();
    std::vector<Piece> kept;
    for (Piece piece : pieces) {
        if (piece.part == Part::Unlabelled) {
            if (const Label* label = labelAt(piece.text, false)) {
                piece.text.remove_prefix(label->word.size());
                piece.part = label->part;
                dropped = true;
            }
        }
        for (std::string_view country : kCountry) {
            if (startsWith(piece.text, country) &&
                (piece.text.size() == country.size() ||
                 frontName(piece.text.substr(country.size())) != FrontName::None)) {
                piece.text.remove_prefix(country.size());
                dropped = true;
                break;
            }
        }
        if (piece.text.empty() || piece.part == Part::Person || piece.part == Part::Phone ||
            piece.part == Part::Postcode || piece.part == Part::Other || !hasHan(piece.text)) {
            dropped = true;
            continue;
        }
        kept.push_back(piece);
    }

    // Where the address begins: a part labelled so, else the first that names a division surely, else the
    // first that is no person's name.
    // How each part's front names a division, asked only where it decides something: a value of one part
    // typed clean asks nothing.
    std::vector<std::optional<FrontName>> fronts(kept.size());
    auto front = [&](std::size_t i) {
        if (!fronts[i])
            fronts[i] = frontName(kept[i].text);
        return *fronts[i];
    };
    std::size_t begin = kept.size() == 1 ? 0 : kept.size();
    for (std::size_t i = 0; i < kept.size() && begin == kept.size(); ++i) {
        if (kept[i].part == Part::Address)
            begin = i;
    }
    for (std::size_t i = 0; i < kept.size() && begin == kept.size(); ++i) {
        if (front(i) == FrontName::Sure)
            begin = i;
    }
    for (std::size_t i = 0; i < kept.size() && begin == kept.size(); ++i) {
        if (!looksLikePersonName(kept[i].text))
            begin = i;
    }
    // Parts that are all names of people, or one part alone, are what was typed: 甘肃 is no 甘 someone.
    if (begin == kept.size())
        begin = 0;
    dropped = dropped || begin > 0;
    for (std::size_t i = begin; i < kept.size(); ++i) {
        // A name behind the address: nothing of a division at its front.
        if (i > begin && looksLikePersonName(kept[i].text) && front(i) == FrontName::None) {
            dropped = true;
            continue;
        }
        std::string_view text = kept[i].text;
        // A name written against the address's front: 张三江苏省南京市….
        if (i == begin) {
            for (std::size_t characters : {2, 3}) {
                std::size_t at = 0;
                for (std::size_t c = 0; c < characters && at < text.size(); ++c)
                    nextCharacter(text, at);
                // A name that is a division's too stays (吉林吉林市 is 吉林's 吉林市).
                if (characterCount(text.substr(at)) >= 2 && looksLikePersonName(text.substr(0, at)) &&
                    frontName(text.substr(0, at)) == FrontName::None &&
                    frontName(text.substr(at)) == FrontName::Sure) {
                    text.remove_prefix(at);
                    dropped = true;
                    break;
                }
            }
        }
        pasted.address += text;
    }
    // A value of which nothing is left was no address: it is read as it stands (No.100010, 10 0010).
    if (!dropped || pasted.address.empty()) {
        pasted.address = std::string(value);
        pasted.postcode.clear();
    }
    return pasted;
}

} // namespace places
