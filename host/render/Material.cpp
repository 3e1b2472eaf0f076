/*
 * Holds a material's colors, floats, textures and keywords by name, and builds materials from
 * JSON. Files come in through Load, which shares one live material per file and keeps a copy of
 * what the file read as; descriptions written inline in a field come in through the codec. Both
 * end in ReadMaterial, so they accept the same keys and report faults the same way.
 */
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "host/scene/CheckedJson.h"
#include "host/scene/ContentCache.h"
#include "host/scene/Runtime.h"
#include "platform/Rendering.h"

namespace hp {
namespace {

using json = nlohmann::json;

// Serves const and non-const lists alike, as the return type follows the list's. The pointer holds
// only until the list next grows.
template <class P>
auto FindProp(P& props, std::string_view name) -> decltype(&props.front()) {
    for (auto& p : props)
        if (p.name == name) return &p;
    return nullptr;
}

// Lets a description written inline in a field go through ReadMaterial, just as a file does. A
// null, or a kind not listed, becomes JSON null.
json ToJson(const FieldValue& v) {
    switch (v.kind) {
        case FieldValue::Kind::Bool:
            return v.boolean;
        case FieldValue::Kind::Number:
            return v.number;
        case FieldValue::Kind::String:
            return v.text;
        case FieldValue::Kind::Array: {
            json a = json::array();
            for (auto& i : v.items) a.push_back(ToJson(i));
            return a;
        }
        case FieldValue::Kind::Object: {
            json o = json::object();
            for (auto& [k, m] : v.members) o[k] = ToJson(m);
            return o;
        }
        default:
            return nullptr;
    }
}

bool ReadColor(const json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    // Alpha stays 1 when only three numbers are given: [1, 0.5, 0] reads as (1, 0.5, 0, 1).
    float f[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number() || !FieldCodecs::FitsFloat(j[i].get<double>())) return false;
        f[i] = j[i].get<float>();
    }
    // Set only once every number has passed, so a bad list leaves the caller's color as it was.
    c = Color{f[0], f[1], f[2], f[3]};
    return true;
}

// Fills `m` from a material description; false with the failing key and what it expected.
bool ReadMaterial(const json& j, Material& m, std::string& where, std::string& expected) {
    // `where` stays as the caller passed it here, since the whole value is at fault and not one
    // key. On later failures `m` keeps what was read up to then, so callers drop it.
    if (!j.is_object()) {
        expected = "an object";
        return false;
    }
    for (auto& [k, v] : j.items()) {
        where = "/" + k;
        if (k == "name" || k == "shader") {
            if (!v.is_string()) {
                expected = "a text";
                return false;
            }
            if (k == "name")
                m.SetName(v.get<std::string>());
            else
                m.shader = v.get<std::string>();
        } else if (k == "color") {
            Color c;
            if (!ReadColor(v, c)) {
                expected = "a list of 3 or 4 numbers (r, g, b[, a])";
                return false;
            }
            // Short for "_Color" under "colors". The JSON object is walked in key order, "color"
            // before "colors", so when both set "_Color" the entry in "colors" wins.
            m.SetColor("_Color", c);
        } else if (k == "colors" || k == "floats" || k == "textures") {
            if (!v.is_object()) {
                expected = "an object of property names";
                return false;
            }
            for (auto& [p, pv] : v.items()) {
                where.assign("/").append(k).append("/").append(p);
                if (k == "colors") {
                    Color c;
                    if (!ReadColor(pv, c)) {
                        expected = "a list of 3 or 4 numbers (r, g, b[, a])";
                        return false;
                    }
                    m.SetColor(p, c);
                } else if (k == "floats") {
                    if (!pv.is_number() || !FieldCodecs::FitsFloat(pv.get<double>())) {
                        expected = "a number within the range of a float";
                        return false;
                    }
                    m.SetFloat(p, pv.get<float>());
                } else {
                    if (!pv.is_string()) {
                        expected = "the name of a texture";
                        return false;
                    }
                    m.SetTexture(p, Texture{pv.get<std::string>()});
                }
            }
        } else if (k == "keywords") {
            if (!v.is_array()) {
                expected = "a list of keyword texts";
                return false;
            }
            for (size_t i = 0; i < v.size(); ++i) {
                if (!v[i].is_string()) {
                    where = "/keywords/" + std::to_string(i);
                    expected = "a text";
                    return false;
                }
                m.EnableKeyword(v[i].get<std::string>());
            }
        } else {
            // An unknown key fails the whole material, so a misspelt one is reported instead of
            // being silently ignored.
            expected = "one of name, shader, color, colors, floats, textures, keywords";
            return false;
        }
    }
    return true;
}

// The name becomes part of a file path, so it must not lead out of the materials folder:
// "metal.red" passes, while "a/b", "a..b" and ".x" do not. The test for empty has to come first,
// because front() needs a character.
bool ValidName(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos && n.front() != '.';
}

// A material file's shared instance while anything holds it, and what the file read as: a later
// load (the real build after the check, the next engine of a process) copies that instead of
// reading the file again, as long as the file still has the same bytes.
struct SharedMaterial {
    // Weak, so the cache does not keep a material alive once its last user lets go.
    std::weak_ptr<Material> live;
    // Never handed out itself; Load gives out copies of it.
    std::shared_ptr<const Material> read;
    // Length and hash of the file's text as it was when `read` was made.
    size_t size = 0;
    size_t hash = 0;
};

// One map for the whole process, keyed by file path and created on first use.
std::map<std::string, SharedMaterial, std::less<>>& Shared() {
    static std::map<std::string, SharedMaterial, std::less<>> m;
    return m;
}

}  // namespace

Material::Material(std::string name) : _name(std::move(name)) {}

// Colors, floats and textures are separate lists, so one name can stand in each of them with its
// own value.
void Material::SetColor(std::string_view property, Color c) {
    if (auto* p = FindProp(_colors, property))
        p->value = c;
    else
        _colors.push_back({std::string(property), c});
}

Color Material::GetColor(std::string_view property) const {
    if (auto* p = FindProp(_colors, property)) return p->value;
    return Color::Clear();
}

void Material::SetFloat(std::string_view property, float v) {
    if (auto* p = FindProp(_floats, property))
        p->value = v;
    else
        _floats.push_back({std::string(property), v});
}

float Material::GetFloat(std::string_view property) const {
    if (auto* p = FindProp(_floats, property)) return p->value;
    return 0.0f;
}

void Material::SetTexture(std::string_view property, Texture t) {
    if (auto* p = FindProp(_textures, property))
        p->value = std::move(t);
    else
        _textures.push_back({std::string(property), std::move(t)});
}

Texture Material::GetTexture(std::string_view property) const {
    if (auto* p = FindProp(_textures, property)) return p->value;
    return Texture{};
}

// Tells a missing property from one set to the default that the getters return for a missing name.
bool Material::HasProperty(std::string_view property) const {
    return FindProp(_colors, property) || FindProp(_floats, property) || FindProp(_textures, property);
}

void Material::EnableKeyword(std::string_view keyword) {
    // Keeps the list free of duplicates.
    if (!IsKeywordEnabled(keyword)) _keywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase_if(_keywords, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
}

// An independent copy: later changes to either material do not reach the other. The suffix is
// added once, so "Wood" becomes "Wood (Instance)", and an instance of that keeps the same name.
std::shared_ptr<Material> Material::Instance() const {
    auto m = std::make_shared<Material>(*this);
    const std::string suffix = " (Instance)";
    // The length is tested first, as the subtraction below would wrap around for a name shorter
    // than the suffix.
    if (_name.size() < suffix.size() ||
        _name.compare(_name.size() - suffix.size(), suffix.size(), suffix) != 0)
        m->_name = _name + suffix;
    return m;
}

// Tries the live material, then the copy kept from an earlier read, then parses the file. On
// failure it returns null and, when `error` is given, fills it with what was expected, worded so
// that the field codec can pass it on as it is.
std::shared_ptr<Material> Material::Load(std::string_view name, std::string* error) {
    auto fail = [&](std::string e) -> std::shared_ptr<Material> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!ValidName(name)) return fail("a material name without paths or \"..\"");
    Runtime* rt = Runtime::Current();
    // With no current Runtime, materials are looked for in ./materials.
    const std::string dir = (rt ? rt->Options().contentDir : std::string(".")) + "/materials";
    const std::string file = dir + "/" + std::string(name) + ".json";
    // Comes before the cache lookup, so that a load served from the cache is noted as well.
    ContentCache::NoteAsset(file);
    // Shared while anything holds it: renderers given the same name draw with one material.
    auto& cache = Shared();
    auto it = cache.find(file);
    if (it != cache.end())
        if (auto m = it->second.live.lock()) return m;
    std::string text;
    if (!ContentCache::ReadFile(file, text))
        return fail("the name of a material in " + dir + " (no file " + std::string(name) + ".json)");
    const size_t hash = std::hash<std::string_view>{}(text);
    // Both length and hash must match; a changed file falls through to a full parse.
    if (it != cache.end() && it->second.read && it->second.size == text.size() && it->second.hash == hash) {
        // A copy: what a script changed on the last shared instance does not come back.
        auto m = std::make_shared<Material>(*it->second.read);
        it->second.live = m;
        return m;
    }
    json j;
    CheckedJson::Fault fault;
    if (!CheckedJson::Parse(text, j, fault))
        return fail("a material, but " + file + " at " + (fault.path.empty() ? "/" : fault.path) + " is " +
                    fault.what);
    auto m = std::make_shared<Material>(std::string(name));
    std::string where, expected;
    if (!ReadMaterial(j, *m, where, expected))
        return fail("a material, but " + file + " at " + where + " is not " + expected);
    // `read` gets its own copy, so changes made to the returned material do not reach it. The
    // entry is replaced only after a successful read; a file that fails leaves the earlier entry
    // alone.
    cache[file] = {m, std::make_shared<const Material>(*m), text.size(), hash};
    return m;
}

// Null means no material, a text names a shared material file, and an object describes a material
// in place. An object makes a new material on each read and never enters the cache, so two fields
// with equal descriptions do not share one.
bool FieldCodec<MaterialRef>::Read(const FieldValue& v, MaterialRef& out, FieldError& err) {
    if (v.kind == FieldValue::Kind::Null) {
        out = nullptr;
        return true;
    }
    if (v.kind == FieldValue::Kind::String) {
        std::string e;
        out = Material::Load(v.text, &e);
        if (!out) err.expected = e;
        return out != nullptr;
    }
    if (v.kind != FieldValue::Kind::Object) return false;
    auto m = std::make_shared<Material>();
    std::string where, expected;
    if (!ReadMaterial(ToJson(v), *m, where, expected)) {
        err.subPath = where;
        err.expected = expected;
        return false;
    }
    out = std::move(m);
    return true;
}

}  // namespace hp
