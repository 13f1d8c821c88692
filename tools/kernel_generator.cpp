// kernel_generator: derives the model-specialised evaluation from the generic one. It runs
// evaluateDynamics once on a tracing number type, with the model's parameters as known
// constants and the momenta, angles, damping and torques as unknowns; folds what the
// constants decide; and prints the remaining operations as straight-line C++ over any lane
// type, with the operands the generic evaluation used.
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
#include "model/model.h"
#include "model/workspace.h"

namespace trace {

enum class Op { kConst, kInput, kAdd, kSub, kMul, kDiv, kNeg, kSin };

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

// The highest degree of any value of the generic evaluation, and whether it divided by a
// value that depends on the inputs other than through the sines of the angles.
int maxDegree = 0;
bool dividesByPolynomial = false;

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
std::string expression(const trace::Node& n) {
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

int fail(const char* message) {
  std::fprintf(stderr, "kernel_generator: %s\n", message);
  return 1;
}

constexpr const char* kUsage =
    "usage: kernel_generator\n"
    "Prints, on standard output, the evaluation of the figure's dynamics derived from the\n"
    "generic one for this program's model: a C++ header that the build compiles into the\n"
    "batched kernels. Takes no arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  using trace::Op;
  using trace::Value;
  if (argc > 1) {
    const bool help = std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h";
    std::fputs(kUsage, help ? stdout : stderr);
    if (!help) std::fprintf(stderr, "kernel_generator: unknown argument '%s'\n", argv[1]);
    return help ? 0 : 2;
  }
  Model model;
  buildModel(model);

  static WorkspaceT<Value> ws;
  ForcingT<Value> forcing;
  Value p[kJointCount], q[kJointCount], pdot[kJointCount], qdot[kJointCount];
  std::vector<int> angles;
  forcing.torsoDamping = Value::input("forcing.torsoDamping");
  for (int k = 0; k < kJointCount; ++k) {
    p[k] = Value::input(numbered("p[%d]", k));
    q[k] = Value::input(numbered("q[%d]", k));
    forcing.externalTorque[k] = Value::input(numbered("forcing.externalTorque[%d]", k));
    angles.push_back(q[k].id);
  }
  evaluateDynamics(model, ws, forcing, p, q, pdot, qdot);

  // The domain argument of the header comment above holds for this evaluation only if:
  if (trace::dividesByPolynomial) return fail("a division by a value that depends on inputs");
  if (trace::maxDegree > kMaxDegree) return fail("a value of too high a degree in the inputs");
  std::vector<int> outputs;
  for (int k = 0; k < kJointCount; ++k) {
    outputs.push_back(pdot[k].id);
    outputs.push_back(qdot[k].id);
  }
  const std::vector<char> live = dependencies(outputs);
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& n = trace::tape[id];
    if (live[id] && n.op == Op::kSin && !isAngleArgument(n.a, angles)) {
      return fail("a table lookup of something other than an angle and a small constant");
    }
  }

  // The live operations in the generic evaluation's order; each output right after its value.
  std::multimap<int, std::string> outputsOf;
  for (int k = 0; k < kJointCount; ++k) {
    outputsOf.emplace(pdot[k].id, numbered("pdot[%d]", k));
    outputsOf.emplace(qdot[k].id, numbered("qdot[%d]", k));
  }
  // Divisions by a value whose reciprocal is known become quotients from it (numerics/
  // quotient.h), the same bits: by a constant, with its reciprocal folded here; by a value whose
  // reciprocal the evaluation computes anyway (1 / D, before the other divisions by D).
  std::map<int, int> reciprocalOf;  // divisor -> the live node 1 / divisor
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& n = trace::tape[id];
    if (live[id] && n.op == Op::kDiv && trace::isConstant(n.a, 1.0) &&
        !reciprocalOf.contains(n.b)) {
      reciprocalOf[n.b] = static_cast<int>(id);
    }
  }
  const auto divisionOf = [&](const trace::Node& n, int id) -> std::string {
    const trace::Node& divisor = trace::tape[n.b];
    if (divisor.op == Op::kConst) {
      return "quotient(" + operand(n.a) + ", " + literal(divisor.value) + ", " +
             literal(1.0 / divisor.value) + ", exact)";
    }
    const auto reciprocal = reciprocalOf.find(n.b);
    if (reciprocal != reciprocalOf.end() && reciprocal->second < id) {
      return "quotient(" + operand(n.a) + ", " + operand(n.b) + ", " + operand(reciprocal->second) +
             ", exact)";
    }
    return expression(n);
  };
  int operations = 0, divisions = 0, quotients = 0, lookups = 0;
  std::string body;
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& n = trace::tape[id];
    const int i = static_cast<int>(id);
    if (live[id] && n.op != Op::kConst && n.op != Op::kInput) {
      const std::string value = n.op == Op::kDiv ? divisionOf(n, i) : expression(n);
      body += "  const T " + operand(i) + " = " + value + ";\n";
      ++operations;
      quotients += n.op == Op::kDiv && value.rfind("quotient(", 0) == 0;
      divisions += n.op == Op::kDiv && value.rfind("quotient(", 0) != 0;
      lookups += n.op == Op::kSin;
    }
    const auto [first, last] = outputsOf.equal_range(i);
    for (auto o = first; o != last; ++o) body += "  " + o->second + " = " + operand(i) + ";\n";
  }

  // Every input, for the test of the domain.
  std::string angleList, inputList = "forcing.torsoDamping";
  for (int k = 0; k < kJointCount; ++k) {
    angleList += numbered(k == 0 ? "q[%d]" : ", q[%d]", k);
    inputList += numbered(", p[%d]", k) + numbered(", forcing.externalTorque[%d]", k);
  }

  double constants[kModelConstantCount];
  listModelConstants(model, constants);
  std::printf(
      "// Generated at build time by kernel_generator from the generic evaluation (%d\n"
      "// operations) and the model; not to be edited. %d operations (%d divisions, %d quotients\n"
      "// from known reciprocals, %d table lookups); the values of the generic evaluation have at\n"
      "// most degree %d in the inputs.\n"
      "#pragma once\n\n"
      "#include \"dynamics/controller.h\"\n"
      "#include \"model/model.h\"\n"
      "#include \"numerics/quotient.h\"\n"
      "#include \"numerics/sine_table.h\"\n\n"
      "// The model this evaluation was derived from, as listModelConstants lists it.\n"
      "inline constexpr double kSpecialisedModelConstants[kModelConstantCount] = {\n",
      trace::genericOperations, operations, divisions, quotients, lookups, trace::maxDegree);
  for (int i = 0; i < kModelConstantCount; ++i) {
    std::printf("    %s,\n", literal(constants[i]).c_str());
  }
  std::printf(
      "};\n\n"
      "FIGURES_ISA_BEGIN\n\n"
      "// evaluateDynamics for that model only: pdot and qdot from p, q and the forcing, with the\n"
      "// generic evaluation's bits wherever they are not zero. Declines, returning false and\n"
      "// writing nothing, unless every input is finite, every angle within %g and\n"
      "// every other input within %g; declines too, returning false after writing pdot and\n"
      "// qdot, which are then not to be used, where a quotient from a reciprocal or a table\n"
      "// index could not be shown to be the divider's in every lane (numerics/quotient.h).\n"
      "template <class T>\n"
      "inline bool evaluateSpecialised(const ForcingT<T>& forcing, const T* __restrict p,\n"
      "                                const T* __restrict q, T* __restrict pdot,\n"
      "                                T* __restrict qdot) {\n"
      "  if (!allWithin(%s, %s)) return false;\n"
      "  if (!allWithin(%s, %s)) return false;\n"
      "  // The lanes whose every quotient and table index was shown to be the divider's.\n"
      "  LaneMask<T> exact = everyLane<T>();\n"
      "%s"
      "  return everyLaneIn<T>(exact);\n"
      "}\n\n"
      "FIGURES_ISA_END\n",
      kMaxAngle, kMaxInput, literal(kMaxAngle).c_str(), angleList.c_str(),
      literal(kMaxInput).c_str(), inputList.c_str(), body.c_str());
  // What is still buffered goes out before the test for a failed write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the header");
  return 0;
}
