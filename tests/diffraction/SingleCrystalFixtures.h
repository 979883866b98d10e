#ifndef QUILLMAR_TESTS_SINGLECRYSTALFIXTURES_H
#define QUILLMAR_TESTS_SINGLECRYSTALFIXTURES_H

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/DiffractionDataSingleCrystal.h"

namespace fixture {

constexpr float kRight = 1.5707964f;

// Runs `call` with standard output captured and returns what it printed.
inline std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

inline void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// A crystal with one atom per (symbol, x, y, z), each with a power of its own.
struct AtomSpec {
  const char* symbol;
  float x, y, z;
};

inline std::unique_ptr<Quillmar::Crystal> MakeCrystal(float a, float b, float c, const std::string& group,
                                                      std::initializer_list<AtomSpec> atoms, float beta = kRight) {
  std::unique_ptr<Quillmar::Crystal> crystal;
  Captured([&] {
    crystal = std::make_unique<Quillmar::Crystal>(a, b, c, kRight, beta, kRight, group);
    int i = 0;
    for (const AtomSpec& atom : atoms) {
      auto* power = new Quillmar::ScatteringPowerAtom(std::string(atom.symbol) + std::to_string(i), atom.symbol, 0.5f);
      crystal->AddScatteringPower(power);
      crystal->AddScatterer(new Quillmar::Atom(atom.x, atom.y, atom.z, atom.symbol + std::to_string(i), power));
      ++i;
    }
  });
  return crystal;
}

inline std::unique_ptr<Quillmar::DiffractionDataSingleCrystal> MakeData(Quillmar::Crystal& crystal) {
  std::unique_ptr<Quillmar::DiffractionDataSingleCrystal> data;
  Captured([&] { data = std::make_unique<Quillmar::DiffractionDataSingleCrystal>(crystal); });
  return data;
}

// Takes `iobs` and `sigma` as the observed data of the data set's current list
// (its own h, k, l), then weights 1/sigma^2.
inline void ObserveOnCurrentList(Quillmar::DiffractionDataSingleCrystal& data, const CrystVector<float>& iobs,
                                 const CrystVector<float>& sigma) {
  const long n = data.GetNbRefl();
  CrystVector<long> h(n), k(n), l(n);
  for (long i = 0; i < n; ++i) {
    h(i) = static_cast<long>(data.GetH()(i));
    k(i) = static_cast<long>(data.GetK()(i));
    l(i) = static_cast<long>(data.GetL()(i));
  }
  Captured([&] { data.SetHklIobsSigma(h, k, l, iobs, sigma); });
  data.SetWeightToInvSigma2(1e-4f);
}

}  // namespace fixture

#endif
