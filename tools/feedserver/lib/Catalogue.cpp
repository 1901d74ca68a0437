/*
 * Generates a reproducible sample comic catalogue and renders it as the JSON feed documents and
 * links a test feed server hands out. Every value comes from a SplitMix64 stream keyed by the
 * catalogue key, a stream tag and some ids, so any comic, chapter or page is computed on demand
 * without building the others. Only the comic names of each language are computed ahead, in the
 * constructor. Per-website summaries and index documents are cached under a mutex. Link builders
 * give the URLs, all rooted at baseUrl, that the document builders embed alongside comics,
 * chapters, tags, topics and keywords.
 */
#include "tools/feedserver/lib/Catalogue.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace feedserver {
namespace {

using json = nlohmann::json;

// Mixes a 64-bit value with the SplitMix64 add, xor-shift and multiply steps; equal inputs always
// give equal outputs, and every draw in the catalogue depends on that.
uint64_t splitmix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A SplitMix64 stream per (key, ids): any single comic or document is made without the
// others, at a cost that keeps 200,000 comics cheap (a Mersenne Twister per comic would not).
class ItemRng {
public:
    using result_type = uint64_t;
    // The state starts at the derived key, and each call advances it by a fixed step and mixes it,
    // so a stream depends only on its starting key.
    explicit ItemRng(uint64_t key) : m_state(key) {}
    // With min, max and result_type, ItemRng meets the requirements of a uniform random bit
    // generator.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() {
        m_state += 0x9E3779B97F4A7C15ULL;
        return splitmix(m_state);
    }

private:
    uint64_t m_state;
};

// Folds the ids into the mixed key in order, so {kComic, 3, 7} and {kComic, 7, 3} give different
// streams. The leading stream tag keeps, for example, a comic's rating draws apart from its
// chapter draws even when the remaining ids are equal.
ItemRng rngFor(uint64_t key, std::initializer_list<uint64_t> ids) {
    uint64_t k = splitmix(key);
    for (uint64_t id : ids)
        k = splitmix(k ^ id);
    return ItemRng(k);
}

// Plain modulo rather than std::uniform_int_distribution, whose output differs between
// standard libraries: the catalogue must be the same bytes everywhere.
int pick(ItemRng& rng, int lo, int hi) {
    // Inclusive at both ends: pick(rng, 60, 99) takes the draw modulo 40 and adds 60. hi must not
    // be below lo.
    return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1));
}

// v must not be empty; the element's position is drawn with pick over 0 to size-1.
template <class T> const T& pickOf(ItemRng& rng, const std::vector<T>& v) {
    return v[static_cast<size_t>(pick(rng, 0, static_cast<int>(v.size()) - 1))];
}

// Tags that open each rngFor id list. kName serves both the name draws, which carry an extra
// attempt id, and the author draw, which does not, so the two stay separate streams.
enum Stream : uint64_t {
    kName = 1,
    kComic,
    kChapter,
    kRelated,
    kTopic,
    kKeywords,
    kIntro,
};

// Word pools for one language. Templates hold the {A}, {N} and {N2} placeholders that nameComics
// fills. authorJoin goes between given and family names in English, and between a chapter's name
// and its title in every language.
struct Words {
    std::vector<std::string> adjectives, nouns, templates, suffixes, givenNames, familyNames;
    std::string authorJoin;
    std::vector<std::string> titles, intros, topicNames;
};

// Function-local statics are built on the first call. Languages 1 and 2 select the second and
// third pools; 0 and any other value fall back to the first.
const Words& wordsFor(int language) {
    static const Words en{
        {"Silent", "Crimson", "Hidden",   "Broken",  "Golden", "Last",   "Wandering",
         "Iron",   "Paper",   "Midnight", "Starlit", "Frozen", "Hollow", "Burning",
         "Gentle", "Savage",  "Little",   "Endless", "Secret", "Lonely"},
        {"Harbor",  "Blade",  "Garden", "Kingdom",   "Witch",     "Dragon", "Lantern",
         "Academy", "Sky",    "Ronin",  "Tower",     "Festival",  "Knight", "Fox",
         "Rain",    "Empire", "Chef",   "Detective", "Orchestra", "Moon"},
        {"The {A} {N}", "{A} {N}", "{N} of the {A} {N2}", "My {A} {N}", "The {N}'s {N2}", "{A} {N} {N2}"},
        {"", "", "", "", " 2", " II", " Returns", " Zero"},
        {"Mika", "Ren", "Haru", "Sora", "Yuki", "Aoi", "Kaito", "Nana", "Jun", "Emi"},
        {"Aoyama", "Kimura", "Sato", "Fujita", "Mori", "Ishida", "Ono", "Hayashi", "Kato", "Ueda"},
        " ",
        {"The Beginning", "A Long Night", "Homecoming", "Crossroads", "The Promise", "Storm Warning",
         "Old Friends", "The Last Train", "Lanterns", "Farewell"},
        {"A quiet town hides an old secret.", "Two rivals are forced to work together.",
         "A young cook dreams of the capital.", "Nobody remembers what happened that summer.",
         "The tower opens once every hundred years."},
        {"Staff Picks", "Completed Series", "New This Week", "Hidden Gems", "Rainy Day Reads"},
    };
    static const Words zh{
        {"沉默的", "深红", "隐秘的", "破碎的", "黄金",   "最后的", "流浪", "钢铁", "纸",   "午夜",
         "星光",   "冰封", "空洞的", "燃烧的", "温柔的", "狂野",   "小小", "无尽", "秘密", "孤独的"},
        {"港湾", "之刃", "花园", "王国", "魔女", "龙",   "灯笼", "学院", "天空", "浪人",
         "高塔", "祭典", "骑士", "狐狸", "雨",   "帝国", "厨师", "侦探", "乐团", "月亮"},
        {"{A}{N}", "{A}{N}物语", "{N}与{N2}", "我的{A}{N}", "{A}{N}传说"},
        {"", "", "", "", "第二季", "外传", "重生"},
        {"伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇", "杰"},
        {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"},
        "",
        {"开端", "漫长的夜", "归乡", "十字路口", "约定", "暴风雨前", "旧友", "末班车", "灯火", "告别"},
        {"一个安静的小镇隐藏着古老的秘密。", "两个对手被迫联手。", "年轻的厨师梦想着京城。",
         "没有人记得那个夏天发生了什么。"},
        {"编辑推荐", "完结佳作", "本周新作", "冷门好番", "雨天必看"},
    };
    static const Words ja{
        {"静かな", "紅の",   "隠された", "壊れた",     "黄金の",   "最後の", "さすらいの",
         "鋼の",   "紙の",   "真夜中の", "星降る",     "凍てつく", "虚ろな", "燃える",
         "優しい", "荒ぶる", "小さな",   "果てしない", "秘密の",   "孤独な"},
        {"港", "剣",   "庭園", "王国", "魔女", "ドラゴン", "ランタン", "学園", "空",   "浪人",
         "塔", "祭り", "騎士", "狐",   "雨",   "帝国",     "料理人",   "探偵", "楽団", "月"},
        {"{A}{N}", "{A}{N}物語", "{N}と{N2}", "僕の{A}{N}", "{A}{N}伝説"},
        {"", "", "", "", "・続", "外伝", "ZERO"},
        {"太郎", "花子", "健", "由美", "翔", "愛", "大輔", "真央", "蓮", "咲"},
        {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤"},
        "",
        {"始まり", "長い夜", "帰郷", "岐路", "約束", "嵐の前", "旧友", "終電", "灯り", "さよなら"},
        {"静かな町に古い秘密が眠っている。", "二人のライバルが手を組むことになる。",
         "若い料理人は都を夢見る。", "あの夏に何が起きたのか、誰も覚えていない。"},
        {"編集部のおすすめ", "完結作品", "今週の新作", "隠れた名作", "雨の日に読みたい"},
    };
    switch (language) {
    case 1:
        return zh;
    case 2:
        return ja;
    default:
        return en;
    }
}

// Each search resumes after the text just inserted, so a replacement is never scanned again for
// the pattern.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Uses the same language numbering as wordsFor. Each list has 14 tags; a website keeps a prefix of
// its language's list.
const std::vector<std::string>& tagNamesFor(int language) {
    static const std::vector<std::string> en{
        "Action",  "Adventure", "Comedy",        "Drama",  "Fantasy",      "Horror",     "Mystery",
        "Romance", "Sci-Fi",    "Slice of Life", "Sports", "Supernatural", "Historical", "School Life"};
    static const std::vector<std::string> zh{"热血", "冒险", "搞笑", "剧情", "奇幻", "恐怖", "悬疑",
                                             "恋爱", "科幻", "日常", "运动", "灵异", "历史", "校园"};
    static const std::vector<std::string> ja{"アクション", "冒険",       "ギャグ", "ドラマ", "ファンタジー",
                                             "ホラー",     "ミステリー", "恋愛",   "SF",     "日常",
                                             "スポーツ",   "怪異",       "歴史",   "学園"};
    return language == 1 ? zh : language == 2 ? ja : en;
}

// Turns tenths into one decimal place: 87 becomes "8.7", and the 60 to 99 drawn by comic() give
// "6.0" to "9.9".
std::string formatRating(int tenths) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
    return buf;
}

// The short comic record shared by topic, tag feed and people-read entries. nlohmann::json objects
// keep their keys sorted, so the output order is alphabetical, not the order listed here.
json coverEntry(const Catalogue& cat, const Comic& c) {
    return json{{"name", c.name},
                {"cover", cat.coverLink(c.website, c.index)},
                {"latest", c.latest},
                {"mJLink", cat.detailLink(c.website, c.index)},
                {"isOn", c.isOn}};
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Index feeds of 200,000 rows are written as text row by row, in the key order the
// other documents use, rather than through a json tree.
std::string rowsDocument(const Catalogue& cat, int website, const std::vector<int>& indexes) {
    // The buffer starts as "[", so a size above 1 means a row has been written and a comma is due.
    // An empty list of indexes yields "[]".
    std::string out = "[";
    for (int i : indexes) {
        // Each row regenerates its comic from the seeds; nothing is kept between rows.
        Comic c = cat.comic(website, i);
        if (out.size() > 1) out += ',';
        out += "{\"author\":";
        appendJsonString(out, c.author);
        out += ",\"cover\":";
        appendJsonString(out, cat.coverLink(website, i));
        out += ",\"genres\":";
        appendJsonString(out, c.genres);
        out += c.isOn ? ",\"isOn\":true" : ",\"isOn\":false";
        out += ",\"latest\":";
        appendJsonString(out, c.latest);
        out += ",\"mJLink\":";
        appendJsonString(out, cat.detailLink(website, i));
        out += ",\"name\":";
        appendJsonString(out, c.name);
        out += ",\"r\":";
        appendJsonString(out, c.r);
        out += ",\"rn\":";
        appendJsonString(out, c.rn);
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace

// Function-local static, built on the first call and shared by every Catalogue.
const std::vector<std::string>& Catalogue::mirrorFiles() {
    static const std::vector<std::string> files{"AppEntrance2.gz", "AppEntrance6.gz", "AppEntrance.gz",
                                                "AppEntrance_cn2.gz"};
    return files;
}

// The options seed feeds a single std::mt19937_64 draw that becomes the key for every rngFor
// stream, so equal seeds give identical catalogues.
Catalogue::Catalogue(CatalogueOptions options)
    : m_options(std::move(options)), m_key(std::mt19937_64(m_options.seed)()) {
    // Several draws take an index from 0 to count-1, which needs at least one comic.
    if (m_options.comicsPerWebsite < 1) throw std::invalid_argument("comicsPerWebsite must be at least 1");
    // Trailing slashes are dropped so every link can append "/..." without doubling them; a base
    // ending in "//" loses both.
    while (!m_options.baseUrl.empty() && m_options.baseUrl.back() == '/')
        m_options.baseUrl.pop_back();

    // A language's position in this list is the language number used by wordsFor, tagNamesFor and
    // SiteSpec::language.
    m_languages = {{"English", "en", {}}, {"中文（简体中文）", "zh-Hans", {}}, {"日本語", "ja", {}}};

    struct SiteSpec {
        int language;
        const char* name;
        const char* ua;
        ImageFormat format;
        LinkStyle style;
        bool numericIds;
        const char* version;
        const char* intro;
    };
    // Entries 8, 1 and 4 of the browser list the client also knows; one website has no "ua".
    const char* firefox38 = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0";
    const char* chrome42 = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                           "Chrome/42.0.2311.135 Safari/537.36";
    const char* safari8 =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/600.6.3 (KHTML, like Gecko) "
        "Version/8.0.6 Safari/600.6.3";
    // A website's number is its position in this list, and every website link and feed path
    // carries that number.
    const std::vector<SiteSpec> specs{
        {0, "mangachan", "InkshelfSample/1.0", ImageFormat::Jpeg, LinkStyle::Plain, true, "1.0",
         "Browser headers required"},
        {0, "InkHarbor", firefox38, ImageFormat::Webp, LinkStyle::RawSpace, false, "2", "WebP pages"},
        {0, "PanelBay", chrome42, ImageFormat::Jpeg, LinkStyle::EscapedSpace, true, "1.5", "Escaped links"},
        {1, "漫画岛", safari8, ImageFormat::Jpeg, LinkStyle::Plain, true, "1.0", "简体中文漫画"},
        {1, "墨水屋", chrome42, ImageFormat::Webp, LinkStyle::EscapedSpace, false, "3", "WebP 图片"},
        {2, "マンガ棚", "", ImageFormat::Jpeg, LinkStyle::RawSpace, false, "1.0", "日本語の漫画"},
        {2, "コミック港", firefox38, ImageFormat::Webp, LinkStyle::Plain, true, "1.2", "WebP の画像"},
    };
    for (const auto& s : specs) {
        Website w;
        w.index = static_cast<int>(m_websites.size());
        w.language = s.language;
        w.name = s.name;
        w.intro = s.intro;
        w.ua = s.ua;
        w.version = s.version;
        w.pageFormat = s.format;
        w.linkStyle = s.style;
        w.numericPageIds = s.numericIds;
        // Only the website with this exact name asks for browser headers.
        w.wantsBrowserHeaders = w.name == "mangachan";
        w.coverRef = m_options.baseUrl + "/site/" + std::to_string(w.index) + "/";
        const auto& tags = tagNamesFor(s.language);
        // Websites of one language offer different numbers of tags.
        size_t tagCount = tags.size() - static_cast<size_t>(w.index % 3);
        w.tags.assign(tags.begin(), tags.begin() + static_cast<long>(tagCount));
        // Every recommended tag number is below 12, so it exists even on the shortest tag list.
        w.recommendedTags = {0, 2, 4, 7};
        m_languages[static_cast<size_t>(s.language)].websites.push_back(w.index);
        m_websites.push_back(std::move(w));
    }
    // Must run after m_languages is filled, since nameComics sizes its tables from it.
    nameComics();
}

// Linear search that returns the first website whose name matches exactly, or nullopt.
std::optional<int> Catalogue::websiteNamed(const std::string& name) const {
    for (const auto& w : m_websites)
        if (w.name == name) return w.index;
    return std::nullopt;
}

// Every website has the same number of comics; the website argument is ignored.
int Catalogue::comicCount(int) const {
    return m_options.comicsPerWebsite;
}

// Comic k carries the same name and author on every website of a language: one comic
// offered by several sources, as search across websites meets it. Within a language (and so within a
// website) every comic has a name of its own: the index and its update feeds name comics by name.
std::string Catalogue::comicBaseName(int website, int index) const {
    // Both lookups use at(), so a website or index out of range throws std::out_of_range.
    const int language = m_websites.at(static_cast<size_t>(website)).language;
    return m_comicNames.at(static_cast<size_t>(language)).at(static_cast<size_t>(index));
}

void Catalogue::nameComics() {
    // One list of names per language. comicBaseName reads it by language, which is why every
    // website of a language shares its names.
    m_comicNames.assign(m_languages.size(), {});
    for (size_t language = 0; language < m_languages.size(); ++language) {
        const Words& w = wordsFor(static_cast<int>(language));
        auto& names = m_comicNames[language];
        std::unordered_set<std::string> taken;
        for (int index = 0; index < m_options.comicsPerWebsite; ++index) {
            std::string name;
            // Comic 1 gets a fixed name containing "/". The loop below keeps it, because it is not
            // empty and no drawn name contains "/".
            if (index == 1) {
                static const char* slashed[] = {"Night/Day Diaries", "黑/白物语", "表/裏の学園"};
                name = slashed[language];
            }
            // A name already given is drawn again; a catalogue larger than the words allow numbers it.
            for (uint64_t attempt = 1; name.empty() || taken.count(name); ++attempt) {
                if (attempt > 8) {
                    name += " #" + std::to_string(index + 1);
                    break;
                }
                auto rng = rngFor(
                    m_key, {kName, static_cast<uint64_t>(language), static_cast<uint64_t>(index), attempt});
                name = pickOf(rng, w.templates);
                name = replaceAll(name, "{A}", pickOf(rng, w.adjectives));
                // {N2} and {N} are drawn separately and may land on the same noun.
                name = replaceAll(name, "{N2}", pickOf(rng, w.nouns));
                name = replaceAll(name, "{N}", pickOf(rng, w.nouns));
                name += pickOf(rng, w.suffixes);
            }
            taken.insert(name);
            names.push_back(std::move(name));
        }
    }
}

// Builds one comic purely from its seeds: name and author per language, the other attributes per
// website, and then fixed overrides for comics 2 to 5.
Comic Catalogue::comic(int website, int index) const {
    const Website& site = m_websites.at(static_cast<size_t>(website));
    // A bad website number throws from at() before the index is checked.
    if (index < 0 || index >= comicCount(website)) throw std::out_of_range("no such comic");
    Comic c;
    c.website = website;
    c.index = index;
    c.name = comicBaseName(website, index);

    const Words& w = wordsFor(site.language);
    // The author follows the name: the same on every website of the language.
    auto authorRng =
        rngFor(m_key, {kName, static_cast<uint64_t>(site.language), static_cast<uint64_t>(index)});
    std::string family = pickOf(authorRng, w.familyNames);
    std::string given = pickOf(authorRng, w.givenNames);
    // English puts the given name first, joined by authorJoin; the other languages put the family
    // name first with no separator.
    c.author = site.language == 0 ? given + w.authorJoin + family : family + given;

    // The order of the draws below fixes every value, so inserting a draw shifts all later values
    // for every comic.
    auto rng = rngFor(m_key, {kComic, static_cast<uint64_t>(website), static_cast<uint64_t>(index)});
    c.chapterStyle = pick(rng, 0, 2);
    c.r = formatRating(pick(rng, 60, 99));
    c.rn = std::to_string(pick(rng, 0, 50000));
    // 7 comics in 10 are ongoing.
    c.isOn = pick(rng, 0, 9) < 7;
    int longSeries = pick(rng, 0, 19);
    // 1 comic in 20 is a long series of 100 to 300 chapters; the rest have 1 to 60.
    c.chapterCount = longSeries == 0 ? pick(rng, 100, 300) : pick(rng, 1, 60);
    int recent = pick(rng, 0, 99);
    // Few comics change in a day: update feeds stay a small part of the index.
    c.updatedDaysAgo = recent < 2 ? pick(rng, 0, 6) : recent < 8 ? pick(rng, 7, 59) : pick(rng, 60, 999);
    // Repeated tag draws collapse in the mask, so a comic can end up with fewer genres than it
    // drew. Tag numbers stay below the website's count of at most 14, so they fit in the mask.
    int genreCount = pick(rng, 1, 3);
    for (int g = 0; g < genreCount; ++g)
        c.genreMask |= 1u << pick(rng, 0, static_cast<int>(site.tags.size()) - 1);

    // The overrides come after all draws, so the remaining values match what an unchanged comic
    // would get.
    switch (index) {
    case 2:
    case 3: // two comics updated today
        c.chapterCount = std::max(c.chapterCount, 4);
        c.updatedDaysAgo = 0;
        break;
    case 4: // announced, no chapter yet
        c.chapterCount = 0;
        break;
    case 5:
        c.isOn = false;
        break;
    default:
        break;
    }

    // Genres appear in tag order and are joined by commas; mask bits 0 and 4 on an English website
    // give "Action,Fantasy".
    for (size_t t = 0; t < site.tags.size(); ++t) {
        if (!(c.genreMask & (1u << t))) continue;
        if (!c.genres.empty()) c.genres += ",";
        c.genres += site.tags[t];
    }
    // A comic with no chapters, such as comic 4, gets an empty latest.
    c.latest = c.chapterCount > 0 ? chapterName(c, c.chapterCount - 1) : std::string();
    return c;
}

// number is zero-based. The shown n is number+1, and there is one volume per 8 chapters: number 9
// shows n 10 in volume 9/8+1 = 2. In Chinese and Japanese, styles 0 and 2 give the same form.
std::string Catalogue::chapterName(const Comic& c, int number) const {
    int language = m_websites.at(static_cast<size_t>(c.website)).language;
    if (c.index == 1 && number == 0) {
        static const char* slashed[] = {"Ch/1", "第1/2话", "第1/2話"};
        return slashed[language];
    }
    // Comic 2 always has at least 4 chapters, so chapters 1 and 2 both exist and share this name.
    if (c.index == 2 && (number == 1 || number == 2)) {
        static const char* extra[] = {"Extra", "番外", "番外編"};
        return extra[language];
    }
    int style = c.chapterStyle;
    int n = number + 1;
    std::string ns = std::to_string(n), vs = std::to_string((n - 1) / 8 + 1);
    switch (language) {
    case 1:
        return style == 1 ? "第" + vs + "卷 第" + ns + "话" : "第" + ns + "话";
    case 2:
        return style == 1 ? vs + "巻 第" + ns + "話" : "第" + ns + "話";
    default:
        return style == 0 ? "Ch." + ns : style == 1 ? "Vol." + vs + " Ch." + ns : "Chapter " + ns;
    }
}

// Calls comic() for its range checks and chapter count; a number outside 0 to count-1 throws
// std::out_of_range.
Chapter Catalogue::chapter(int website, int comicIndex, int number) const {
    Comic c = comic(website, comicIndex);
    if (number < 0 || number >= c.chapterCount) throw std::out_of_range("no such chapter");
    const Words& w = wordsFor(m_websites[static_cast<size_t>(website)].language);
    auto rng = rngFor(m_key, {kChapter, static_cast<uint64_t>(website), static_cast<uint64_t>(comicIndex),
                              static_cast<uint64_t>(number)});
    Chapter ch;
    ch.number = number;
    ch.name = chapterName(c, number);
    // A full chapter title, as websites give it: the chapter's name and then its title.
    ch.title = pick(rng, 0, 1) == 0 ? std::string() : ch.name + w.authorJoin + pickOf(rng, w.titles);
    ch.pageCount = pick(rng, 6, 20);
    return ch;
}

// Each chapter() call regenerates the comic, so the cost grows with the chapter count.
std::vector<Chapter> Catalogue::chapters(int website, int comicIndex) const {
    std::vector<Chapter> out;
    int count = comic(website, comicIndex).chapterCount;
    for (int k = 0; k < count; ++k)
        out.push_back(chapter(website, comicIndex, k));
    return out;
}

// Pages are numbered from 1. Websites with numeric ids use "3", the others "pg3". Every page of a
// chapter gets the same reader link as pRef.
std::vector<Page> Catalogue::pages(int website, int comicIndex, int chapterNumber) const {
    const Website& site = m_websites.at(static_cast<size_t>(website));
    Chapter ch = chapter(website, comicIndex, chapterNumber);
    std::vector<Page> out;
    for (int p = 1; p <= ch.pageCount; ++p) {
        Page page;
        page.number = p;
        page.pIdIsNumber = site.numericPageIds;
        page.pId = site.numericPageIds ? std::to_string(p) : "pg" + std::to_string(p);
        page.pRef = readerPageLink(website, comicIndex, chapterNumber);
        page.pUrl = m_options.baseUrl + pageImagePath(website, comicIndex, chapterNumber, p);
        out.push_back(std::move(page));
    }
    return out;
}

// Returns between 3 and 6 distinct other comics, capped at count-1 so the loop can finish: with 3
// comics, at most 2. Fewer than 2 comics gives an empty list.
std::vector<int> Catalogue::peopleRead(int website, int comicIndex) const {
    int count = comicCount(website);
    std::vector<int> out;
    if (count < 2) return out;
    auto rng = rngFor(m_key, {kRelated, static_cast<uint64_t>(website), static_cast<uint64_t>(comicIndex)});
    int wanted = std::min(count - 1, pick(rng, 3, 6));
    while (static_cast<int>(out.size()) < wanted) {
        int other = pick(rng, 0, count - 1);
        if (other != comicIndex && std::find(out.begin(), out.end(), other) == out.end())
            out.push_back(other);
    }
    return out;
}

// Built once per website by scanning every comic. The lock is held during the build, so concurrent
// callers wait rather than build it twice. The slot is only filled when it is empty, and the
// summary lives behind a shared_ptr, so the returned reference outlives later insertions.
const Catalogue::SiteSummary& Catalogue::summary(int website) const {
    std::lock_guard lock(m_cacheMutex);
    auto& slot = m_summaries[website];
    if (!slot) {
        auto s = std::make_shared<SiteSummary>();
        int count = comicCount(website);
        s->tagMembers.resize(m_websites.at(static_cast<size_t>(website)).tags.size());
        s->genreMasks.reserve(static_cast<size_t>(count));
        s->updatedDaysAgo.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Comic c = comic(website, i);
            s->genreMasks.push_back(c.genreMask);
            // Values reach at most 999, which fits in uint16_t.
            s->updatedDaysAgo.push_back(static_cast<uint16_t>(c.updatedDaysAgo));
            for (size_t t = 0; t < s->tagMembers.size(); ++t)
                if (c.genreMask & (1u << t)) s->tagMembers[t].push_back(i);
        }
        slot = std::move(s);
    }
    return *slot;
}

// Returns a copy of the member list; a tag outside the website's list throws.
std::vector<int> Catalogue::tagMembers(int website, int tag) const {
    const auto& members = summary(website).tagMembers;
    if (tag < 0 || tag >= static_cast<int>(members.size())) throw std::out_of_range("no such tag");
    return members[static_cast<size_t>(tag)];
}

int Catalogue::tagFeedPageCount(int website, int tag) const {
    int n = static_cast<int>(tagMembers(website, tag).size());
    // Ceiling division with a minimum of 1: a tag with no members still has page 1, and
    // kPagesPerTagFeedPage+1 members make 2 pages.
    return std::max(1, (n + kPagesPerTagFeedPage - 1) / kPagesPerTagFeedPage);
}

// The comparison is strict: days 1 selects comics updated today (0 days ago), and days 0 selects
// none.
std::vector<int> Catalogue::updatedWithin(int website, int days) const {
    const auto& ago = summary(website).updatedDaysAgo;
    std::vector<int> out;
    for (size_t i = 0; i < ago.size(); ++i)
        if (ago[i] < days) out.push_back(static_cast<int>(i));
    return out;
}

// Four topics per language, named by the first four topicNames. Each topic makes 6 to 10 draws,
// and duplicates leave fewer entries.
std::vector<Topic> Catalogue::topics(int language) const {
    const Language& lang = m_languages.at(static_cast<size_t>(language));
    const Words& w = wordsFor(language);
    std::vector<Topic> out;
    for (size_t t = 0; t < 4; ++t) {
        auto rng = rngFor(m_key, {kTopic, static_cast<uint64_t>(language), t});
        Topic topic;
        topic.catName = w.topicNames[t];
        int n = pick(rng, 6, 10);
        // A topic lists a comic once: a comic drawn again, from any website of the language (where it
        // has the same name), is skipped.
        for (int i = 0; i < n; ++i) {
            // The duplicate test compares only the comic index, since an index names the same
            // comic on every website of the language.
            int site = pickOf(rng, lang.websites);
            TopicComic drawn{site, pick(rng, 0, comicCount(site) - 1)};
            const bool listed = std::any_of(topic.comics.begin(), topic.comics.end(),
                                            [&](const auto& c) { return c.comic == drawn.comic; });
            if (!listed) topic.comics.push_back(drawn);
        }
        out.push_back(std::move(topic));
    }
    return out;
}

// Eight name draws per language, from random websites of that language; repeated names are kept.
std::vector<KeywordEntry> Catalogue::keywords() const {
    std::vector<KeywordEntry> out;
    for (size_t l = 0; l < m_languages.size(); ++l) {
        auto rng = rngFor(m_key, {kKeywords, l});
        KeywordEntry e{m_languages[l].lan, {}};
        for (int i = 0; i < 8; ++i) {
            int site = pickOf(rng, m_languages[l].websites);
            e.mangas.push_back(comicBaseName(site, pick(rng, 0, comicCount(site) - 1)));
        }
        out.push_back(std::move(e));
    }
    // A second entry for a language: readers take the first.
    out.push_back({m_languages[0].lan, {"Not The First Entry"}});
    return out;
}

std::vector<TakeDownEntry> Catalogue::takeDowns() const {
    // Uses the language's first website, and the min keeps small catalogues on an existing comic:
    // with 5 comics, index 7 becomes 4.
    auto nameOf = [&](int language, int index) {
        int site = m_languages[static_cast<size_t>(language)].websites.front();
        return comicBaseName(site, std::min(index, comicCount(site) - 1));
    };
    return {{"ALL", {nameOf(0, 6)}},
            {"US", {nameOf(0, 7)}},
            {"FR", {nameOf(0, 7), nameOf(0, 8)}},
            {"CN", {nameOf(1, 6)}},
            {"JP", {nameOf(2, 6)}}};
}

// The id is built from the seed, so catalogues with different seeds have different notice ids.
Notice Catalogue::notice() const {
    return {"note-" + std::to_string(m_options.seed), "Welcome to the sample catalogue",
            "Every comic here is generated; pages show their chapter and page numbers.", "YES", "2024-01-01"};
}

// ---- links

std::string Catalogue::configLink(const std::string& file) const {
    return m_options.baseUrl + "/" + file;
}
std::string Catalogue::noticeLink() const {
    return m_options.baseUrl + "/" + kNoticeFile;
}
std::string Catalogue::takeDownLink() const {
    return m_options.baseUrl + "/feeds/lisensed.gz";
}
std::string Catalogue::keywordsLink() const {
    return m_options.baseUrl + "/feeds/keywords.gz";
}
std::string Catalogue::topicsLink(int language) const {
    return m_options.baseUrl + "/lan/" + std::to_string(language) + "/topics.gz";
}
std::string Catalogue::tagListLink(int website) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/tags.gz";
}
// Tag feed pages are numbered from 1, as tagFeedDocument expects.
std::string Catalogue::tagFeedLink(int website, int tag, int page) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/tag/" + std::to_string(tag) + "/" +
           std::to_string(page) + ".gz";
}
std::string Catalogue::indexLink(int website) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/index.gz";
}
std::string Catalogue::updateLinkBase(int website) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/update/";
}
std::string Catalogue::detailLink(int website, int comicIndex) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/comic/" + std::to_string(comicIndex) +
           ".gz";
}
std::string Catalogue::chapterLink(int website, int comicIndex, int chapterNumber) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/comic/" + std::to_string(comicIndex) +
           "/" + std::to_string(chapterNumber) + ".gz";
}
std::string Catalogue::readerPageLink(int website, int comicIndex, int chapterNumber) const {
    return m_options.baseUrl + "/site/" + std::to_string(website) + "/read/" + std::to_string(comicIndex) +
           "/" + std::to_string(chapterNumber) + ".html";
}
// Returns a path without baseUrl, which pages() prepends. Plain uses the bare number, RawSpace
// leaves a literal space and EscapedSpace writes it as %20: page 3 on a RawSpace WebP website ends
// in "page 3.webp".
std::string Catalogue::pageImagePath(int website, int comicIndex, int chapterNumber, int page) const {
    const Website& site = m_websites.at(static_cast<size_t>(website));
    std::string file;
    switch (site.linkStyle) {
    case LinkStyle::Plain:
        file = std::to_string(page);
        break;
    case LinkStyle::RawSpace:
        file = "page " + std::to_string(page);
        break;
    case LinkStyle::EscapedSpace:
        file = "page%20" + std::to_string(page);
        break;
    }
    file += site.pageFormat == ImageFormat::Webp ? ".webp" : ".jpg";
    return "/img/" + std::to_string(website) + "/" + std::to_string(comicIndex) + "/" +
           std::to_string(chapterNumber) + "/" + file;
}
std::string Catalogue::coverLink(int website, int comicIndex) const {
    return m_options.baseUrl + "/cover/" + std::to_string(website) + "/" + std::to_string(comicIndex) +
           ".jpg";
}
std::string Catalogue::splashImageLink() const {
    return m_options.baseUrl + "/ads/splash.jpg";
}
std::string Catalogue::splashOpenLink() const {
    return m_options.baseUrl + "/ads/open.html";
}

// ---- documents

std::string Catalogue::configDocument(bool alternate) const {
    // Per language, one entry per website in website order, each with its feed links.
    json sources = json::array();
    for (size_t l = 0; l < m_languages.size(); ++l) {
        const Language& lang = m_languages[l];
        json sites = json::array();
        for (int s : lang.websites) {
            const Website& w = m_websites[static_cast<size_t>(s)];
            json entry{{"name", w.name},
                       {"tagsJlink", tagListLink(s)},
                       {"indexJlink", indexLink(s)},
                       {"updateJlinkBase", updateLinkBase(s)},
                       {"coverRef", w.coverRef},
                       {"version", w.version},
                       {"intro", w.intro}};
            // When ua is empty the key is left out entirely rather than written empty.
            if (!w.ua.empty()) entry["ua"] = w.ua;
            sites.push_back(std::move(entry));
        }
        // The alternate document lists one website only, so a client shows which one it read.
        if (alternate) sites = json::array({sites.back()});
        sources.push_back(
            json{{"lan", lang.lan}, {"cat", topicsLink(static_cast<int>(l))}, {"websites", sites}});
        if (alternate) break;
    }
    json doc{{"mangaSource", sources},
             {"mangaRefer", m_options.baseUrl + "/"},
             {"userAgent",
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/600.5.17 (KHTML, like Gecko) "
              "Version/8.0.5 Safari/600.5.17"},
             {"lisensedJlink", takeDownLink()},
             {"keywordsJlink", keywordsLink()},
             {"splashAd", "YES"},
             {"splashAdUrl", splashImageLink()},
             {"splashAdOpenUrl", splashOpenLink()},
             {"fullAd1", "admob"},
             {"fullAd2", "admob"},
             {"bannerIsOn", "NO"},
             {"notManga", "NO"},
             {"mangaVersion", "1.0"},
             {"isAgeOn", "NO"},
             {"shouldForceQuitView4License", "YES"},
             {"abs1", "NO"}};
    // Overrides go only into the main document; they replace built-in keys of the same name or add
    // new ones.
    if (!alternate)
        for (const auto& [key, value] : m_options.configOverrides)
            doc[key] = value;
    return doc.dump();
}

std::string Catalogue::configDocument() const {
    return configDocument(false);
}
std::string Catalogue::alternateConfigDocument() const {
    return configDocument(true);
}

std::string Catalogue::noticeDocument() const {
    Notice n = notice();
    return json{{"noteId", n.noteId},
                {"noteTitle", n.noteTitle},
                {"noteMessage", n.noteMessage},
                {"noteIsValid", n.noteIsValid},
                {"noteDate", n.noteDate}}
        .dump();
}

std::string Catalogue::takeDownDocument() const {
    json doc = json::array();
    for (const auto& e : takeDowns())
        doc.push_back(json{{"country", e.country}, {"mangas", e.mangas}});
    return doc.dump();
}

std::string Catalogue::keywordsDocument() const {
    json doc = json::array();
    for (const auto& e : keywords())
        doc.push_back(json{{"lan", e.lan}, {"mangas", e.mangas}});
    return doc.dump();
}

std::string Catalogue::topicsDocument(int language) const {
    json doc = json::array();
    for (const auto& t : topics(language)) {
        json mangas = json::array();
        for (const auto& tc : t.comics) {
            // The website name is added because the same comic index may come from different
            // websites of the language.
            json e = coverEntry(*this, comic(tc.website, tc.comic));
            e["site"] = m_websites[static_cast<size_t>(tc.website)].name;
            mangas.push_back(std::move(e));
        }
        doc.push_back(json{{"catName", t.catName}, {"mangas", mangas}});
    }
    return doc.dump();
}

std::string Catalogue::tagListDocument(int website) const {
    const Website& w = m_websites.at(static_cast<size_t>(website));
    // Each tag entry links to page 1 of that tag's feed.
    auto tagEntry = [&](int t) {
        return json{{"tagName", w.tags[static_cast<size_t>(t)]}, {"tJLink", tagFeedLink(website, t, 1)}};
    };
    json recommends = json::array(), all = json::array();
    for (int t : w.recommendedTags)
        recommends.push_back(tagEntry(t));
    for (int t = 0; t < static_cast<int>(w.tags.size()); ++t)
        all.push_back(tagEntry(t));
    return json{{"recommends", recommends}, {"allTags", all}}.dump();
}

std::string Catalogue::tagFeedDocument(int website, int tag, int page) const {
    std::vector<int> members = tagMembers(website, tag);
    int pageCount = tagFeedPageCount(website, tag);
    // Pages run from 1 to pageCount; an empty tag still answers page 1 with no comics.
    if (page < 1 || page > pageCount) throw std::out_of_range("no such tag feed page");
    json mangas = json::array();
    // Page p starts at member (p-1) times kPagesPerTagFeedPage, and the last page may hold fewer.
    size_t from = static_cast<size_t>(page - 1) * kPagesPerTagFeedPage;
    for (size_t i = from; i < std::min(members.size(), from + kPagesPerTagFeedPage); ++i)
        mangas.push_back(coverEntry(*this, comic(website, members[i])));
    // "end" stands in place of a link on the last page.
    std::string next = page < pageCount ? tagFeedLink(website, tag, page + 1) : std::string("end");
    return json{{"mangas", mangas}, {"nextLink", next}}.dump();
}

// Cached per website as a shared constant string. The lock is released during the costly build, so
// cached reads and other websites are not held up.
std::shared_ptr<const std::string> Catalogue::indexDocument(int website) const {
    {
        std::lock_guard lock(m_cacheMutex);
        if (auto it = m_indexDocuments.find(website); it != m_indexDocuments.end()) return it->second;
    }
    std::vector<int> all(static_cast<size_t>(comicCount(website)));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    auto doc = std::make_shared<const std::string>(rowsDocument(*this, website, all));
    std::lock_guard lock(m_cacheMutex);
    // Two first requests may race to build it; both results are equal, keep the first.
    return m_indexDocuments.emplace(website, doc).first->second;
}

std::string Catalogue::updateDocument(int website, int days) const {
    // Accepts days from 0 to kMaxUpdateDays; the rows have the same form as the index rows.
    if (days < 0 || days > kMaxUpdateDays) throw std::out_of_range("no such update feed");
    return rowsDocument(*this, website, updatedWithin(website, days));
}

std::string Catalogue::detailDocument(int website, int comicIndex) const {
    Comic c = comic(website, comicIndex);
    const Words& w = wordsFor(m_websites[static_cast<size_t>(website)].language);
    json chs = json::array();
    // Chapters are listed newest first.
    for (int k = c.chapterCount - 1; k >= 0; --k) {
        Chapter ch = chapter(website, comicIndex, k);
        chs.push_back(
            json{{"cName", ch.name}, {"cJLink", chapterLink(website, comicIndex, k)}, {"cTitle", ch.title}});
    }
    json people = json::array();
    for (int other : peopleRead(website, comicIndex)) {
        Comic o = comic(website, other);
        json e = coverEntry(*this, o);
        e["author"] = o.author;
        people.push_back(std::move(e));
    }
    // Braced initializers are evaluated left to right, so the intro is drawn from this stream
    // before views.
    auto rng = rngFor(m_key, {kIntro, static_cast<uint64_t>(website), static_cast<uint64_t>(comicIndex)});
    return json{{"chs", chs},
                {"peopleRead", people},
                {"intro", pickOf(rng, w.intros)},
                {"author", c.author},
                {"r", c.r},
                {"genres", c.genres},
                {"cover", coverLink(website, comicIndex)},
                {"isOn", c.isOn},
                {"ref", m_options.baseUrl + "/site/" + std::to_string(website) + "/"},
                {"rn", c.rn},
                {"views", pick(rng, 100, 5000000)},
                {"isPageRef", true}}
        .dump();
}

std::string Catalogue::pageListDocument(int website, int comicIndex, int chapterNumber) const {
    json doc = json::array();
    for (const Page& p : pages(website, comicIndex, chapterNumber)) {
        // With numeric ids pId becomes a JSON number; otherwise it is the string id.
        json pId = p.pIdIsNumber ? json(p.number) : json(p.pId);
        doc.push_back(json{{"pId", pId}, {"pRef", p.pRef}, {"pUrl", p.pUrl}});
    }
    return doc.dump();
}

std::string Catalogue::pageImage(int website, int comicIndex, int chapterNumber, int page) const {
    // chapter() checks the comic and chapter, and the page is checked next; renderPage gets the
    // options seed rather than m_key.
    Chapter ch = chapter(website, comicIndex, chapterNumber);
    if (page < 1 || page > ch.pageCount) throw std::out_of_range("no such page");
    return renderPage(m_options.seed, website, comicIndex, chapterNumber, page,
                      m_websites[static_cast<size_t>(website)].pageFormat);
}

std::string Catalogue::coverImage(int website, int comicIndex) const {
    (void)comic(website, comicIndex); // range check
    return renderCover(m_options.seed, website, comicIndex);
}

} // namespace feedserver
