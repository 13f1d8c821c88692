// kernel_generator: derives a model-specialised evaluation from the one data-driven evaluation
// (evaluateDynamics) for each bundled model: the built-in figure and every model file named. It
// runs evaluateDynamics once per model on a tracing number type, with the model's parameters as
// known constants and the momenta, angles, damping and torques as unknowns (every branch of the
// data path depends only on the model, which is constant while tracing); folds what the
// constants decide; and prints the remaining operations as straight-line C++ over any lane
// type, with the operands the data path used, beside the model's fingerprint, by which the
// program picks the kernel at run time.
//
// Folding rules, and where the result can differ from the generic evaluation:
//   c1 op c2          computed here in double, exactly as at run time: identical.
//   x * 1, x / 1      x: identical.
//   x * -1, x / -1    -x: identical.
//   x + 0, 0 + x, x - 0
//                     x: the sign of an exact zero result can differ ((-0) + (+0) is +0).
//   0 - x             -x: the sign of an exact zero result can differ.
//   x * 0, 0 * x, 0 / x
//                     +0: differs in the sign of zero, and where x is infinite or NaN (or
//                     0 in 0 / x): NaN there.
//   equal operations on equal operands are computed once: identical.
// So wherever no value of the generic evaluation is infinite or NaN, every non-zero result
// has the generic evaluation's bits. The derived code makes sure of that before it computes
// anything: it takes only finite inputs, angles within kMaxAngle (so that every table lookup
// takes its fast path) and other inputs within kMaxInput, and declines anything else, for
// which the caller runs the generic evaluation. No value of the generic evaluation can then
// overflow: each is a polynomial in the inputs of a degree that this generator finds and
// checks (at most kMaxDegree), whose coefficients are functions of the angles through sines,
// cosines and divisions by articulated inertias about a joint axis (at least a body's own
// positive inertia about it), and kMaxInput to that degree stays far below the largest double.
//
// The operations are printed in the generic evaluation's order, each output as soon as it is
// known. (Orders that keep fewer values live, such as each output right after what it needs,
// spilled less but ran slower: the kernels wait on the divider and the arithmetic units, not
// on memory.)
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dynamics/evaluation.h"
#include "model/humanoid.h"
#include "model/model.h"
#include "urdf/urdf_reader.h"

namespace trace {

// kSinCos: the portable sine of a, its cosine the node kCosOf whose operand is that sine. kLess:
// the lanes where a < b; kWhere: b in the lanes of the set a, +0 in the others.
enum class Op {
  kConst,
  kInput,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kNeg,
  kSin,
  kSinCos,
  kCosOf,
  kLess,
  kWhere
};

struct Node {
  Op op;
  int a = -1, b = -1;  // operands
  double value = 0.0;  // kConst
  std::string name;    // kInput: the expression that reads it
};

// The recorded operations; operands always come before their uses.
std::vector<Node> tape;
std::map<uint64_t, int> constants;                   // by bit pattern: +0 and -0 differ
std::map<std::tuple<Op, int, int>, int> operations;  // for computing each operation once

int constant(double c) {
  uint64_t bits;
  std::memcpy(&bits, &c, sizeof bits);
  const auto found = constants.find(bits);
  if (found != constants.end()) return found->second;
  tape.push_back({Op::kConst, -1, -1, c, {}});
  const int id = static_cast<int>(tape.size()) - 1;
  constants[bits] = id;
  return id;
}

bool isConstant(int id, double c) {
  return tape[id].op == Op::kConst && tape[id].value == c;
}

int record(Op op, int a, int b) {
  const auto key = std::make_tuple(op, a, b);
  const auto found = operations.find(key);
  if (found != operations.end()) return found->second;
  tape.push_back({op, a, b, 0.0, {}});
  const int id = static_cast<int>(tape.size()) - 1;
  operations[key] = id;
  return id;
}

// Operations the generic evaluation performs, before any folding.
int genericOperations = 0;

// The highest degree of any value of the generic evaluation, and whether it divided by a
// value that depends on the inputs other than through the sines of the angles.
int maxDegree = 0;
bool dividesByPolynomial = false;

// A fresh trace, for the next model.
void clear() {
  tape.clear();
  constants.clear();
  operations.clear();
  genericOperations = 0;
  maxDegree = 0;
  dividesByPolynomial = false;
}

int negate(int a) {
  if (tape[a].op == Op::kConst) return constant(-tape[a].value);
  if (tape[a].op == Op::kNeg) return tape[a].a;
  return record(Op::kNeg, a, -1);
}

int binary(Op op, int a, int b) {
  ++genericOperations;
  const bool ca = tape[a].op == Op::kConst, cb = tape[b].op == Op::kConst;
  if (ca && cb) {
    const double x = tape[a].value, y = tape[b].value;
    switch (op) {
      case Op::kAdd:
        return constant(x + y);
      case Op::kSub:
        return constant(x - y);
      case Op::kMul:
        return constant(x * y);
      default:
        return constant(x / y);
    }
  }
  switch (op) {
    case Op::kAdd:
      if (isConstant(b, 0.0)) return a;
      if (isConstant(a, 0.0)) return b;
      break;
    case Op::kSub:
      if (isConstant(b, 0.0)) return a;
      if (isConstant(a, 0.0)) return negate(b);
      break;
    case Op::kMul:
      if (isConstant(a, 0.0) || isConstant(b, 0.0)) return constant(0.0);
      if (isConstant(b, 1.0)) return a;
      if (isConstant(a, 1.0)) return b;
      if (isConstant(b, -1.0)) return negate(a);
      if (isConstant(a, -1.0)) return negate(b);
      break;
    default:
      if (isConstant(a, 0.0)) return constant(0.0);
      if (isConstant(b, 1.0)) return a;
      if (isConstant(b, -1.0)) return negate(a);
      break;
  }
  return record(op, a, b);
}

// A number of the generic evaluation whose every operation is recorded, with its degree as a
// polynomial in the inputs, counted through every operation, folded or not.
struct Value {
  int id;
  int degree = 0;
  Value() : id(constant(0.0)) {}
  Value(double c) : id(constant(c)) {}  // NOLINT: implicit, as constants mix in
  static Value input(const std::string& name) {
    tape.push_back({Op::kInput, -1, -1, 0.0, name});
    return of(static_cast<int>(tape.size()) - 1, 1);
  }
  static Value of(int id, int degree);
};

Value Value::of(int id, int degree) {
  Value v;
  v.id = id;
  v.degree = degree;
  maxDegree = std::max(maxDegree, degree);
  return v;
}

inline Value operator+(Value a, Value b) {
  return Value::of(binary(Op::kAdd, a.id, b.id), std::max(a.degree, b.degree));
}
inline Value operator-(Value a, Value b) {
  return Value::of(binary(Op::kSub, a.id, b.id), std::max(a.degree, b.degree));
}
inline Value operator*(Value a, Value b) {
  return Value::of(binary(Op::kMul, a.id, b.id), a.degree + b.degree);
}
inline Value operator/(Value a, Value b) {
  if (b.degree > 0) dividesByPolynomial = true;
  return Value::of(binary(Op::kDiv, a.id, b.id), a.degree);
}
inline Value operator-(Value a) {
  ++genericOperations;
  return Value::of(negate(a.id), a.degree);
}
inline Value& operator+=(Value& a, Value b) {
  return a = a + b;
}
inline Value& operator-=(Value& a, Value b) {
  return a = a - b;
}
inline Value& operator*=(Value& a, Value b) {
  return a = a * b;
}

// The table lookup stays a lookup at run time; found by argument-dependent lookup. Its result
// lies within [-1, 1]: degree 0.
inline Value tableSin(Value x) {
  ++genericOperations;
  return Value::of(record(Op::kSin, x.id, -1), 0);
}

// A choice by the state stays a choice at run time: the set has no degree, the value chosen the
// degree of what it chooses.
inline Value lanesLess(Value a, Value b) {
  ++genericOperations;
  return Value::of(record(Op::kLess, a.id, b.id), 0);
}
inline Value lanesWhere(Value set, Value x) {
  ++genericOperations;
  return Value::of(record(Op::kWhere, set.id, x.id), x.degree);
}

// The portable sine and cosine stay one call at run time, in [-1, 1]: degree 0.
inline void lanesSinCos(Value x, Value& sine, Value& cosine) {
  genericOperations += 2;
  sine = Value::of(record(Op::kSinCos, x.id, -1), 0);
  cosine = Value::of(record(Op::kCosOf, sine.id, -1), 0);
}

}  // namespace trace

namespace {

// The pattern with one number filled in (no string concatenation with numbers, which GCC 12
// misreads as overlapping copies).
std::string numbered(const char* pattern, int number) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

// A double as an exact C++ literal.
std::string literal(double c) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", c);
  return c < 0 || (c == 0 && std::signbit(c)) ? std::string("(") + text + ")" : text;
}

// Marks every node that the roots depend on, the roots included.
std::vector<char> dependencies(std::vector<int> roots) {
  std::vector<char> seen(trace::tape.size(), 0);
  while (!roots.empty()) {
    const int n = roots.back();
    roots.pop_back();
    if (seen[n]) continue;
    seen[n] = 1;
    const trace::Node& node = trace::tape[n];
    if (node.a >= 0) roots.push_back(node.a);
    if (node.b >= 0) roots.push_back(node.b);
  }
  return seen;
}

std::string operand(int id) {
  const trace::Node& n = trace::tape[id];
  if (n.op == trace::Op::kConst) return literal(n.value);
  if (n.op == trace::Op::kInput) return n.name;
  return numbered("v%d", id);
}

// The domain of the derived evaluation. Angles: every table lookup takes its fast path
// (|x| / 2 pi < 2^30) when its argument is an angle plus or minus a constant below 8. Other
// inputs: kMaxInput to the power kMaxDegree, times any coefficient the model could bring,
// stays far below the largest double, about 1.8e308.
constexpr double kMaxAngle = 1e9;
constexpr double kMaxInput = 1e50;
constexpr int kMaxDegree = 4;

// The expression of an operation of the tape.
std::string expression(const trace::Node& n, int id) {
  switch (n.op) {
    case trace::Op::kAdd:
      return operand(n.a) + " + " + operand(n.b);
    case trace::Op::kSub:
      return operand(n.a) + " - " + operand(n.b);
    case trace::Op::kMul:
      return operand(n.a) + " * " + operand(n.b);
    case trace::Op::kDiv:
      return operand(n.a) + " / " + operand(n.b);
    case trace::Op::kNeg:
      return std::string("-").append(operand(n.a));
    case trace::Op::kLess: {
      // Both sides in the lanes' type: a constant side broadcast.
      const auto side = [](int id) {
        return trace::tape[id].op == trace::Op::kConst ? "broadcast<T>(" + operand(id) + ")"
                                                       : operand(id);
      };
      return "lanesLess(" + side(n.a) + ", " + side(n.b) + ")";
    }
    case trace::Op::kWhere:
      return "lanesWhere(" + operand(n.a) + ", " + operand(n.b) + ")";
    case trace::Op::kSinCos: {
      // Declared by the sine's line, which writes both.
      const int cosine = trace::operations.at(std::make_tuple(trace::Op::kCosOf, id, -1));
      return std::string("lanesSinCos(")
          .append(operand(n.a))
          .append(", ")
          .append(operand(id))
          .append(", ")
          .append(operand(cosine))
          .append(")");
    }
    default:
      // Every angle is within the fast path's range: see kMaxAngle.
      return std::string("tableSinInRange(").append(operand(n.a)).append(", exact)");
  }
}

// Whether node id is the input q[k] for some k, or a constant of magnitude below 8 plus or
// minus one: an argument that the fast table lookup takes for every angle within kMaxAngle.
bool isAngleArgument(int id, const std::vector<int>& angles) {
  const auto isAngle = [&](int n) {
    return std::find(angles.begin(), angles.end(), n) != angles.end();
  };
  const auto isSmallConstant = [](int n) {
    return trace::tape[n].op == trace::Op::kConst && std::fabs(trace::tape[n].value) < 8.0;
  };
  const trace::Node& n = trace::tape[id];
  if (isAngle(id)) return true;
  if (n.op != trace::Op::kAdd && n.op != trace::Op::kSub) return false;
  return (isAngle(n.a) && isSmallConstant(n.b)) || (isSmallConstant(n.a) && isAngle(n.b));
}

int fail(const std::string& message) {
  std::fprintf(stderr, "kernel_generator: %s\n", message.c_str());
  return 1;
}

constexpr const char* kUsage =
    "usage: kernel_generator [MODEL.urdf]...\n"
    "Prints, on standard output, the evaluation of the dynamics derived from the data-driven\n"
    "one for the built-in figure and for each model file named: a C++ header that the build\n"
    "compiles into the batched kernels, each kernel beside the fingerprint of its model.\n";

// The derived evaluation of one model as the function evaluateDerived<index>; false with the
// reason in error where the domain argument of the header comment does not hold for it.
bool derive(const Model& model, int index, std::string& text, std::string& error) {
  using trace::Op;
  using trace::Value;
  trace::clear();
  const int n = model.count();
  WorkspaceT<Value> ws(n);
  ForcingT<Value> forcing(n);
  std::vector<Value> p(static_cast<size_t>(n)), q(p.size()), pdot(p.size()), qdot(p.size());
  std::vector<int> angles;
  forcing.gridDamping = Value::input("damping");
  for (int k = 0; k < n; ++k) {
    p[k] = Value::input(numbered("p[%d]", k));
    q[k] = Value::input(numbered("q[%d]", k));
    forcing.externalTorque[k] = Value::input(numbered("torque[%d]", k));
    angles.push_back(q[k].id);
  }
  evaluateDynamics(model, ws, forcing, p.data(), q.data(), pdot.data(), qdot.data());

  // The domain argument of the header comment above holds for this evaluation only if:
  if (trace::dividesByPolynomial)
    return error = "a division by a value that depends on inputs", false;
  if (trace::maxDegree > kMaxDegree)
    return error = "a value of too high a degree in the inputs", false;
  std::vector<int> outputs;
  for (int k = 0; k < n; ++k) {
    outputs.push_back(pdot[k].id);
    outputs.push_back(qdot[k].id);
  }
  const std::vector<char> live = dependencies(outputs);
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& node = trace::tape[id];
    if (live[id] && node.op == Op::kSin && !isAngleArgument(node.a, angles)) {
      return error = "a table lookup of something other than an angle and a small constant", false;
    }
  }

  // The live operations in the generic evaluation's order; each output right after its value.
  std::multimap<int, std::string> outputsOf;
  for (int k = 0; k < n; ++k) {
    outputsOf.emplace(pdot[k].id, numbered("pdot[%d]", k));
    outputsOf.emplace(qdot[k].id, numbered("qdot[%d]", k));
  }
  // Divisions by a value whose reciprocal is known become quotients from it (numerics/
  // quotient.h), the same bits: by a constant, with its reciprocal folded here; by a value whose
  // reciprocal the evaluation computes anyway (1 / D, before the other divisions by D).
  std::map<int, int> reciprocalOf;  // divisor -> the live node 1 / divisor
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& node = trace::tape[id];
    if (live[id] && node.op == Op::kDiv && trace::isConstant(node.a, 1.0) &&
        !reciprocalOf.contains(node.b)) {
      reciprocalOf[node.b] = static_cast<int>(id);
    }
  }
  const auto divisionOf = [&](const trace::Node& node, int id) -> std::string {
    const trace::Node& divisor = trace::tape[node.b];
    if (divisor.op == Op::kConst) {
      return "quotient(" + operand(node.a) + ", " + literal(divisor.value) + ", " +
             literal(1.0 / divisor.value) + ", exact)";
    }
    const auto reciprocal = reciprocalOf.find(node.b);
    if (reciprocal != reciprocalOf.end() && reciprocal->second < id) {
      return "quotient(" + operand(node.a) + ", " + operand(node.b) + ", " +
             operand(reciprocal->second) + ", exact)";
    }
    return expression(node, id);
  };
  int operations = 0, divisions = 0, quotients = 0, lookups = 0, sines = 0;
  std::string body;
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& node = trace::tape[id];
    const int i = static_cast<int>(id);
    if (live[id] && node.op != Op::kConst && node.op != Op::kInput) {
      if (node.op == Op::kSinCos) {
        // The sine and the cosine from one call, the cosine's line writing nothing.
        const int cosine = trace::operations.at(std::make_tuple(Op::kCosOf, i, -1));
        body += "  T " + operand(i) + ", " + operand(cosine) + ";\n";
        body += "  " + expression(node, i) + ";\n";
      } else if (node.op != Op::kCosOf) {
        const std::string value = node.op == Op::kDiv ? divisionOf(node, i) : expression(node, i);
        // A set of lanes has its own type.
        body += std::string(node.op == Op::kLess ? "  const auto " : "  const T ") + operand(i) +
                " = " + value + ";\n";
        quotients += node.op == Op::kDiv && value.rfind("quotient(", 0) == 0;
        divisions += node.op == Op::kDiv && value.rfind("quotient(", 0) != 0;
      }
      ++operations;
      lookups += node.op == Op::kSin;
      sines += node.op == Op::kSinCos;
    }
    const auto [first, last] = outputsOf.equal_range(i);
    for (auto o = first; o != last; ++o) body += "  " + o->second + " = " + operand(i) + ";\n";
  }

  // Every input, for the test of the domain.
  std::string angleList, inputList = "damping";
  for (int k = 0; k < n; ++k) {
    angleList += numbered(k == 0 ? "q[%d]" : ", q[%d]", k);
    inputList += numbered(", p[%d]", k) + numbered(", torque[%d]", k);
  }
  char head[512];
  std::snprintf(head, sizeof head,
                "// %s: %d bodies; %d operations of the data path, %d here (%d divisions, %d\n"
                "// quotients from known reciprocals, %d table lookups, %d portable sines); the\n"
                "// values have at most degree %d in the inputs.\n",
                model.name.c_str(), n, trace::genericOperations, operations, divisions, quotients,
                lookups, sines, trace::maxDegree);
  text = head;
  text += "template <class T>\n";
  text += numbered("inline bool evaluateDerived%d(", index);
  text +=
      "const ForcingT<T>& forcing, const T* __restrict p,\n"
      "                             const T* __restrict q, T* __restrict pdot,\n"
      "                             T* __restrict qdot) {\n";
  // The forcing's values read once, as locals: what the evaluation reads of the forcing record.
  text += "  const T damping = forcing.gridDamping;\n";
  text += "  const T* __restrict torque = forcing.externalTorque.data();\n";
  text += "  if (!allWithin(" + literal(kMaxAngle) + ", " + angleList + ")) return false;\n";
  text += "  if (!allWithin(" + literal(kMaxInput) + ", " + inputList + ")) return false;\n";
  text +=
      "  // The lanes whose every quotient and table index was shown to be the divider's.\n"
      "  LaneMask<T> exact = everyLane<T>();\n";
  text += body;
  text += "  return everyLaneIn<T>(exact);\n}\n\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.rfind("-", 0) == 0) {
      std::fputs(kUsage, stderr);
      fail("unknown argument '" + arg + "'");
      return 2;
    }
    files.push_back(arg);
  }

  // The bundled models: the built-in figure, then each file as the program reads it.
  std::vector<Model> models{humanoidModel()};
  std::vector<std::string> labels{"built-in figure"};
  for (const std::string& file : files) {
    ModelDescription description;
    std::string error;
    Model model;
    if (!readUrdfFile(file, description, error) || !modelOf(description, model, error)) {
      return fail(file + ": " + error);
    }
    models.push_back(std::move(model));
    labels.push_back(file.substr(file.find_last_of('/') + 1));
  }

  std::printf(
      "// Generated at build time by kernel_generator from the data-driven evaluation\n"
      "// (evaluateDynamics) and the bundled models; not to be edited. Each evaluateDerivedN is\n"
      "// evaluateDynamics for one model only: pdot and qdot from p, q and the forcing, with the "
      "data\n"
      "// path's bits wherever they are not zero. It declines, returning false and writing\n"
      "// nothing, unless every input is finite, every angle within %g and every other input\n"
      "// within %g; it declines too, returning false after writing pdot and qdot, which are\n"
      "// then not to be used, where a quotient from a reciprocal or a table index could not be\n"
      "// shown to be the divider's in every lane (numerics/quotient.h).\n"
      "#pragma once\n\n"
      "#include \"dynamics/evaluation.h\"\n"
      "#include \"numerics/portable_sine.h\"\n"
      "#include \"numerics/quotient.h\"\n"
      "#include \"numerics/sine_table.h\"\n\n",
      kMaxAngle, kMaxInput);
  // The fingerprints, outside the instruction sets' namespaces: one copy for all widths.
  for (size_t m = 0; m < models.size(); ++m) {
    const std::vector<double> fingerprint = modelFingerprint(models[m]);
    std::printf("// %s, as modelFingerprint lists it.\n", labels[m].c_str());
    std::printf("inline constexpr double kDerivedFingerprint%zu[%zu] = {\n", m, fingerprint.size());
    for (double c : fingerprint) std::printf("    %s,\n", literal(c).c_str());
    std::printf("};\n\n");
  }
  std::printf(
      "// The models that kernels were derived for: a name, the fingerprint and its length.\n"
      "struct DerivedModel {\n"
      "  const char* name;\n"
      "  const double* fingerprint;\n"
      "  int length;\n"
      "};\n"
      "inline constexpr DerivedModel kDerivedModels[] = {\n");
  for (size_t m = 0; m < models.size(); ++m) {
    std::printf("    {\"%s\", kDerivedFingerprint%zu, %zu},\n", labels[m].c_str(), m,
                modelFingerprint(models[m]).size());
  }
  std::printf("};\n\nFIGURES_ISA_BEGIN\n\n");
  for (size_t m = 0; m < models.size(); ++m) {
    std::string text, error;
    if (!derive(models[m], static_cast<int>(m), text, error)) return fail(labels[m] + ": " + error);
    std::fputs(text.c_str(), stdout);
  }
  // The kernels by their index in kDerivedModels, each called directly, so that the compiler
  // sees the kernel's body where it is called.
  std::printf(
      "// evaluateDerivedN for N = index; false, writing nothing, for an index with no kernel.\n"
      "template <class T>\n"
      "inline bool evaluateDerived(int index, const ForcingT<T>& forcing, const T* __restrict p,\n"
      "                            const T* __restrict q, T* __restrict pdot,\n"
      "                            T* __restrict qdot) {\n"
      "  switch (index) {\n");
  for (size_t m = 0; m < models.size(); ++m) {
    std::printf("    case %zu:\n      return evaluateDerived%zu(forcing, p, q, pdot, qdot);\n", m,
                m);
  }
  std::printf("    default:\n      return false;\n  }\n}\n\nFIGURES_ISA_END\n");
  // What is still buffered goes out before the test for a failed write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the header");
  return 0;
}
