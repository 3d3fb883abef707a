/*
 * Turns the words of the interfaces into values and back by linear search of small constant
 * tables. One table feeds both directions: find looks for an equal word, text_of for an equal
 * value, and expect turns a failed find into a refusal. The denoising methods have no table here;
 * their words, names and accepted list come from the rows of method_rows(). The accepted lists of
 * the other refusals are literals, so a new table row needs its word added there too.
 */
#include "core/keywords.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "denoise/methods.hpp"

namespace korvane::detail {
namespace {

// One keyword's words and values, in testing order.
template <class T>
struct Word {
  // Must end in a zero: find measures the word by it, and text_of hands this very pointer to the
  // caller.
  const char* text;
  T value;
};

// Count is deduced from the array, so a table must be passed as an array, not as a pointer. Length
// and characters must both agree: "symm" does not match "sym", and an empty word matches nothing
// because no table holds an empty text.
template <class T, std::size_t Count>
std::optional<T> find(std::string_view w, const Word<T> (&words)[Count]) {
  for (const Word<T>& e : words)
    if (w == e.text) return e.value;
  return std::nullopt;
}

// The first row with the value wins, so where two words share a value the preferred name must
// stand earlier. The result points to a literal and stays valid; a value without a row gives "",
// never a null pointer.
template <class T, std::size_t Count>
const char* text_of(T v, const Word<T> (&words)[Count]) {
  for (const Word<T>& e : words)
    if (e.value == v) return e.text;
  return "";
}

constexpr Word<Method> methods[] = {{"dwt", Method::dwt}, {"swt", Method::swt}, {"modwt", Method::modwt}};
constexpr Word<Extension> extensions[] = {{"sym", Extension::sym}, {"per", Extension::per}};
// A found "direct" is an optional that holds false. Callers must test whether the optional has a
// value, not the value itself, to tell it from an unknown word.
constexpr Word<bool> convolutions[] = {{"direct", false}, {"fft", true}};
constexpr Word<Rule> rules[] = {{"soft", Rule::soft}, {"hard", Rule::hard}};
constexpr Word<NoiseMode> noise_modes[] = {{"first", NoiseMode::first}, {"all", NoiseMode::all},
                                        {"robust", NoiseMode::robust}};
constexpr Word<Cost> costs[] = {
    {"shannon", Cost::shannon}, {"logenergy", Cost::logenergy}, {"threshold", Cost::threshold}, {"norm", Cost::norm}};
constexpr Word<CwtFamily> families[] = {
    {"morlet", CwtFamily::morlet}, {"paul", CwtFamily::paul}, {"dog", CwtFamily::dog}, {"morse", CwtFamily::morse}};
constexpr Word<ScaleType> scale_types[] = {{"pow", ScaleType::pow}, {"lin", ScaleType::lin}};
constexpr Word<Kind> kinds[] = {{"A", Kind::A}, {"H", Kind::H}, {"V", Kind::V}, {"D", Kind::D}};
constexpr Word<Branch> branches[] = {{"appx", Branch::appx}, {"det", Branch::det}};
constexpr Word<Prior> priors[] = {{"laplace", Prior::laplace}, {"cauchy", Prior::cauchy}};
constexpr Word<ImageMethod> image_methods[] = {{"bayeswiener", ImageMethod::bayeswiener},
                                               {"bayesshrink", ImageMethod::bayesshrink},
                                               {"visushrink", ImageMethod::visushrink},
                                               {"sureshrink", ImageMethod::sureshrink}};

// Tests the optional, not its content, so the false of "direct" is returned and not refused. No
// return follows refuse_keyword because it is declared [[noreturn]].
template <class T, std::size_t Count>
T expect(const char* noun, std::string_view w, const Word<T> (&words)[Count],
         const char* accepted) {
  if (const auto v = find(w, words)) return *v;
  refuse_keyword(noun, w, accepted);
}

}  // namespace

// The view need not end in a zero, which %s relies on, so the word is copied into a string first.
// The message then prints at most 32 characters of it.
void refuse_keyword(const char* noun, std::string_view w, const char* accepted) {
  const std::string word(w);
  refuse(msg::unknown_keyword, noun, word.c_str(), accepted);
}

std::optional<Method> parse_method(std::string_view w) { return find(w, methods); }
std::optional<Extension> parse_extension(std::string_view w) { return find(w, extensions); }
std::optional<bool> parse_convolution(std::string_view w) { return find(w, convolutions); }
std::optional<Rule> parse_rule(std::string_view w) { return find(w, rules); }
std::optional<NoiseMode> parse_noise_mode(std::string_view w) { return find(w, noise_modes); }
std::optional<Cost> parse_cost(std::string_view w) { return find(w, costs); }
std::optional<CwtFamily> parse_cwt_family(std::string_view w) { return find(w, families); }
std::optional<ScaleType> parse_scale_type(std::string_view w) { return find(w, scale_types); }
std::optional<Kind> parse_kind(std::string_view w) { return find(w, kinds); }
std::optional<Branch> parse_branch(std::string_view w) { return find(w, branches); }
// Searches the registry rows instead of a table of this file, so a method added there is
// recognised here without a change.
std::optional<DenoiseMethod> parse_denoise_method(std::string_view w) {
  for (const MethodRow& r : method_rows())
    if (w == r.name) return r.method;
  return std::nullopt;
}
std::optional<Prior> parse_prior(std::string_view w) { return find(w, priors); }
std::optional<ImageMethod> parse_image_method(std::string_view w) { return find(w, image_methods); }

const char* name_of(Method m) { return text_of(m, methods); }
const char* name_of(Extension e) { return text_of(e, extensions); }
const char* name_of(Rule r) { return text_of(r, rules); }
const char* name_of(NoiseMode n) { return text_of(n, noise_modes); }
const char* name_of(Cost c) { return text_of(c, costs); }
const char* name_of(CwtFamily f) { return text_of(f, families); }
const char* name_of(ScaleType t) { return text_of(t, scale_types); }
const char* name_of(Kind k) { return text_of(k, kinds); }
const char* name_of(Branch b) { return text_of(b, branches); }
const char* name_of(DenoiseMethod m) {
  for (const MethodRow& r : method_rows())
    if (r.method == m) return r.name;
  return "";
}
const char* name_of(Prior p) { return text_of(p, priors); }
const char* name_of(ImageMethod m) { return text_of(m, image_methods); }

Method expect_method(std::string_view w) { return expect("method", w, methods, "dwt, swt, modwt"); }
Extension expect_extension(std::string_view w) {
  return expect("extension", w, extensions, "sym, per");
}
bool expect_convolution(std::string_view w) {
  return expect("convolution", w, convolutions, "direct, fft");
}
Rule expect_rule(std::string_view w) { return expect("threshold rule", w, rules, "soft, hard"); }
NoiseMode expect_noise_mode(std::string_view w) {
  return expect("noise estimate", w, noise_modes, "first, all, robust");
}
Cost expect_cost(std::string_view w) {
  return expect("entropy", w, costs, "shannon, logenergy, threshold, norm");
}
CwtFamily expect_cwt_family(std::string_view w) {
  return expect("wavelet", w, families, "morlet, paul, dog, morse");
}
ScaleType expect_scale_type(std::string_view w) {
  return expect("scale type", w, scale_types, "pow, lin");
}
Kind expect_kind(std::string_view w) { return expect("kind", w, kinds, "A, H, V, D"); }
Branch expect_branch(std::string_view w) { return expect("branch", w, branches, "appx, det"); }
// With three rows a, b, c and the separators ", " and " and ", i = 1 adds ", b" and i = 2, where i
// + 1 equals the size, adds " and c". Two rows use only the last separator, one row uses none, and
// no rows give an empty string.
std::string denoise_method_list(const char* separator, const char* last_separator) {
  std::vector<const MethodRow*> rows;
  for (const MethodRow& r : method_rows()) rows.push_back(&r);
  // Sorts pointers, which leaves the registry in its own order; rows with an equal method would
  // keep their registry order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const MethodRow* a, const MethodRow* b) { return a->method < b->method; });
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) list += i + 1 == rows.size() ? last_separator : separator;
    list += rows[i]->name;
  }
  return list;
}

DenoiseMethod expect_denoise_method(std::string_view w) {
  if (const auto m = parse_denoise_method(w)) return *m;
  // Built on the first refusal and kept for later ones; the language makes this initialisation
  // safe between threads.
  static const std::string accepted = denoise_method_list(", ", ", ");
  refuse_keyword("denoising method", w, accepted.c_str());
}
Prior expect_prior(std::string_view w) { return expect("prior", w, priors, "laplace, cauchy"); }
ImageMethod expect_image_method(std::string_view w) {
  return expect("method", w, image_methods, "bayeswiener, bayesshrink, visushrink, sureshrink");
}

// ---- extension modes of the decimated transforms ----------------------------------
namespace {
// The short words must stay behind the full ones: Mode::symmetric is then found at "symmetric"
// before "sym", and Mode::periodization at "periodization" before "per", so name_of gives the full
// word.
constexpr Word<Mode> modes[] = {{"zero", Mode::zero},
                                {"constant", Mode::constant},
                                {"symmetric", Mode::symmetric},
                                {"reflect", Mode::reflect},
                                {"periodic", Mode::periodic},
                                {"smooth", Mode::smooth},
                                {"antisymmetric", Mode::antisymmetric},
                                {"antireflect", Mode::antireflect},
                                {"periodization", Mode::periodization},
                                {"sym", Mode::symmetric},
                                {"per", Mode::periodization}};
}  // namespace

// A const pointer at namespace scope would be local to this file; the extern declaration in the
// header is what makes it visible elsewhere.
const char* const mode_words =
    "sym, per, zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization";
std::optional<Mode> parse_mode(std::string_view w) { return find(w, modes); }
const char* name_of(Mode m) { return text_of(m, modes); }
// Shares the noun "extension" with expect_extension, but takes more words: "zero" passes here and
// is refused there.
Mode expect_mode(std::string_view w) { return expect("extension", w, modes, mode_words); }

}  // namespace korvane::detail
