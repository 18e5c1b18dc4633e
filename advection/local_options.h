// The options of the local method: --stencil K selects it; --degree D,
// --phs M and --hyperviscosity K,GAMMA shape it.
#pragma once

namespace adv {

// --stencil auto: the stencil of 2·M + 1 nodes for M polynomial terms.
constexpr int kAutoStencil = -1;
constexpr int kDefaultDegree = 4;
constexpr int kDefaultPhs = 3;
constexpr int kMaxHyperviscosityOrder = 4;

struct LocalSettings {
  int stencil = 0;  // K; 0: the global method; kAutoStencil until resolved
  int degree = kDefaultDegree;
  int phs = kDefaultPhs;
  int hyper_order = 0;  // k of γ·h^{2k}·Δ^k; 0: none
  double hyper_gamma = 0.0;
  bool degree_given = false;
  bool phs_given = false;
};

[[nodiscard]] inline bool uses_local_method(const LocalSettings& s) { return s.stencil != 0; }

// The values' checks; each returns false with the reason (without the
// "ad_exp_tps: ") in reason when it refuses.
// "--stencil K": K a whole number >= 2, or "auto".
[[nodiscard]] bool set_stencil_size(const char* text, LocalSettings* s, char* reason, int size);
// "--degree D": 0 … kMaxDegree.
[[nodiscard]] bool set_degree(const char* text, LocalSettings* s, char* reason, int size);
// "--phs M": 3, 5 or 7.
[[nodiscard]] bool set_phs(const char* text, LocalSettings* s, char* reason, int size);
// "--hyperviscosity K,GAMMA": 1 <= K <= kMaxHyperviscosityOrder, GAMMA > 0 finite.
[[nodiscard]] bool set_hyperviscosity(const char* text, LocalSettings* s, char* reason, int size);

// After every option is read: resolves --stencil auto and refuses a stencil
// smaller than M + 1, --degree, --phs or --hyperviscosity without --stencil,
// and --stencil with an option of the global method (global_option, e.g.
// "--fast"; null when none was given).
[[nodiscard]] bool local_settings_agree(LocalSettings* s, const char* global_option, char* reason,
                                        int size);

// "--stencil K --degree D --phs M [--hyperviscosity K,GAMMA] " for the
// commands the messages suggest; empty for the global method.
void format_local_options(const LocalSettings& s, char* text, int size);

// ", stencil K, degree D, phs M[, hyperviscosity K,GAMMA]" for the run note.
void format_local_settings(const LocalSettings& s, char* text, int size);

}  // namespace adv
