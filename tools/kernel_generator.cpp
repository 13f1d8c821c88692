// kernel_generator: derives the model-specialised evaluation from the generic one. It runs
// evaluateDynamics once on a tracing number type, with the model's parameters as known
// constants and the momenta, angles, damping and torques as unknowns; folds what the
// constants decide; and prints the remaining operations as straight-line C++ over any lane
// type, in the order and with the operands the generic evaluation used.
//
// Folding rules, and where the result can differ from the generic evaluation:
//   c1 op c2          computed here in double, exactly as at run time: identical.
//   x * 1, x / 1      x: identical.
//   x * -1, x / -1    -x: identical.
//   x + 0, 0 + x, x - 0
//                     x: the sign of an exact zero result can differ ((-0) + (+0) is +0).
//   0 - x             -x: the sign of an exact zero result can differ.
//   x * 0, 0 * x, 0 / x
//                     +0: differs when x is infinite or NaN (NaN there) and in the sign
//                     of zero; a NaN or infinity that reached an output only through such
//                     a product no longer does.
//   equal operations on equal operands are computed once: identical.
// So for finite states every non-zero result has the generic evaluation's bits.
//
// A NaN or infinity in an input reaches, in the generic evaluation, every result that depends
// on that input through any path. Where folding x * 0 cut the last such path, the output gets
// the term (input * 0) added back: +0 or -0 for a finite input, which leaves every non-zero
// result unchanged, and NaN for a non-finite one. So a non-finite input still yields
// non-finite results in the same joints.
#include <bit>
#include <bitset>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
  const uint64_t bits = std::bit_cast<uint64_t>(c);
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

// Inputs: p, q and the external torques of the 13 joints, and the torso damping.
constexpr int kInputCount = 3 * kJointCount + 1;
using Inputs = std::bitset<kInputCount>;
std::vector<int> inputNodes;  // the node of each input, by input number

// A number of the generic evaluation whose every operation is recorded. reach is the inputs
// it depends on in the generic evaluation, through any operation, folded or not.
struct Value {
  int id;
  Inputs reach;
  Value() : id(constant(0.0)) {}
  Value(double c) : id(constant(c)) {}  // NOLINT: implicit, as constants mix in
  static Value input(const std::string& name) {
    tape.push_back({Op::kInput, -1, -1, 0.0, name});
    Value v;
    v.id = static_cast<int>(tape.size()) - 1;
    v.reach.set(inputNodes.size());
    inputNodes.push_back(v.id);
    return v;
  }
  static Value of(int id, Inputs reach) {
    Value v;
    v.id = id;
    v.reach = reach;
    return v;
  }
};

inline Value operator+(Value a, Value b) {
  return Value::of(binary(Op::kAdd, a.id, b.id), a.reach | b.reach);
}
inline Value operator-(Value a, Value b) {
  return Value::of(binary(Op::kSub, a.id, b.id), a.reach | b.reach);
}
inline Value operator*(Value a, Value b) {
  return Value::of(binary(Op::kMul, a.id, b.id), a.reach | b.reach);
}
inline Value operator/(Value a, Value b) {
  return Value::of(binary(Op::kDiv, a.id, b.id), a.reach | b.reach);
}
inline Value operator-(Value a) {
  ++genericOperations;
  return Value::of(negate(a.id), a.reach);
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

// The table lookup stays a lookup at run time; found by argument-dependent lookup.
inline Value tableSin(Value x) {
  ++genericOperations;
  return Value::of(record(Op::kSin, x.id, -1), x.reach);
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

// The inputs that node id still depends on after folding.
trace::Inputs reachAfterFolding(int id) {
  const std::vector<char> seen = dependencies({id});
  trace::Inputs reach;
  for (size_t i = 0; i < trace::inputNodes.size(); ++i) reach[i] = seen[trace::inputNodes[i]];
  return reach;
}

std::string operand(int id) {
  const trace::Node& n = trace::tape[id];
  if (n.op == trace::Op::kConst) return literal(n.value);
  if (n.op == trace::Op::kInput) return n.name;
  return numbered("v%d", id);
}

}  // namespace

int main() {
  using trace::Op;
  using trace::Value;
  Model model;
  buildModel(model);

  static WorkspaceT<Value> ws;
  ForcingT<Value> forcing;
  Value p[kJointCount], q[kJointCount], pdot[kJointCount], qdot[kJointCount];
  forcing.torsoDamping = Value::input("forcing.torsoDamping");
  for (int k = 0; k < kJointCount; ++k) {
    p[k] = Value::input(numbered("p[%d]", k));
    q[k] = Value::input(numbered("q[%d]", k));
    forcing.externalTorque[k] = Value::input(numbered("forcing.externalTorque[%d]", k));
  }
  evaluateDynamics(model, ws, forcing, p, q, pdot, qdot);

  // Live operations: those that reach an output.
  std::vector<int> outputs;
  for (int k = 0; k < kJointCount; ++k) {
    outputs.push_back(pdot[k].id);
    outputs.push_back(qdot[k].id);
  }
  const std::vector<char> live = dependencies(outputs);

  double constants[kModelConstantCount];
  listModelConstants(model, constants);
  int operations = 0, divisions = 0, lookups = 0;
  std::string body;
  for (size_t id = 0; id < trace::tape.size(); ++id) {
    const trace::Node& n = trace::tape[id];
    if (!live[id] || n.op == Op::kConst || n.op == Op::kInput) continue;
    const int i = static_cast<int>(id);
    std::string expression;
    switch (n.op) {
      case Op::kAdd:
        expression = operand(n.a) + " + " + operand(n.b);
        break;
      case Op::kSub:
        expression = operand(n.a) + " - " + operand(n.b);
        break;
      case Op::kMul:
        expression = operand(n.a) + " * " + operand(n.b);
        break;
      case Op::kDiv:
        expression = operand(n.a) + " / " + operand(n.b);
        ++divisions;
        break;
      case Op::kNeg:
        expression = "-" + operand(n.a);
        break;
      default:
        expression = "tableSin(" + operand(n.a) + ")";
        ++lookups;
        break;
    }
    ++operations;
    body += "  const T " + operand(i) + " = " + expression + ";\n";
  }
  // Each output, with the inputs whose path to it folding cut added back as input * 0.
  int reattached = 0;
  const auto output = [&](const char* pattern, int k, const trace::Value& v) {
    const trace::Inputs cut = v.reach & ~reachAfterFolding(v.id);
    std::string terms;
    for (int i = 0; i < trace::kInputCount; ++i) {
      if (!cut.test(i)) continue;
      const std::string term = operand(trace::inputNodes[i]) + " * 0x0p+0";
      terms = terms.empty() ? term : terms + " + " + term;
      ++reattached;
    }
    body += numbered(pattern, k) + operand(v.id);
    body += terms.empty() ? ";\n" : " + (" + terms + ");\n";
  };
  for (int k = 0; k < kJointCount; ++k) {
    output("  pdot[%d] = ", k, pdot[k]);
    output("  qdot[%d] = ", k, qdot[k]);
  }

  std::printf(
      "// Generated at build time by kernel_generator from the generic evaluation (%d\n"
      "// operations) and the model; not to be edited. %d operations (%d divisions, %d table\n"
      "// lookups), and %d inputs re-attached to outputs as input * 0.\n"
      "#pragma once\n\n"
      "#include \"dynamics/controller.h\"\n"
      "#include \"model/model.h\"\n"
      "#include \"spatial/sine_table.h\"\n\n"
      "// The model this evaluation was derived from, as listModelConstants lists it.\n"
      "inline constexpr double kSpecialisedModelConstants[kModelConstantCount] = {\n",
      trace::genericOperations, operations, divisions, lookups, reattached);
  for (int i = 0; i < kModelConstantCount; ++i) {
    std::printf("    %s,\n", literal(constants[i]).c_str());
  }
  std::printf(
      "};\n\n"
      "FIGURES_ISA_BEGIN\n\n"
      "// evaluateDynamics for that model only: pdot and qdot from p, q and the forcing.\n"
      "template <class T>\n"
      "inline void evaluateSpecialised(const ForcingT<T>& forcing, const T* p,\n"
      "                                        const T* q, T* pdot, T* qdot) {\n"
      "%s}\n\n"
      "FIGURES_ISA_END\n",
      body.c_str());
  return std::ferror(stdout) ? 1 : 0;
}
