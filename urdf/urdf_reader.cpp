#include "urdf/urdf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <rapidxml/rapidxml.hpp>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numerics/exact_sine.h"
#include "platform/command_line.h"

namespace {

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// rapidxml parses nested elements by recursion: deeper text is refused before it is parsed.
constexpr int kMaxXmlDepth = 64;
// How far from +z or -z a turning joint's axis, in the root's frame, may be.
constexpr double kPlanarTolerance = 1e-9;

// 3 by 3 matrices, row by row, and the poses built from them: a point with coordinates u in a
// frame has coordinates rotation u + origin in the frame outside it.
struct Mat3 {
  double m[3][3];
};
struct Vec3d {
  double v[3];
};
struct Pose {
  Mat3 rotation;
  Vec3d origin;
};

constexpr Mat3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Turned by pi about x: how a flipped body sees its link.
constexpr Mat3 kFlip = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
  return c;
}

Mat3 transposed(const Mat3& a) {
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  return t;
}

Vec3d apply(const Mat3& a, const Vec3d& u) {
  Vec3d w{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) w.v[i] += a.m[i][k] * u.v[k];
  return w;
}

Pose compose(const Pose& outer, const Pose& inner) {
  Vec3d origin = apply(outer.rotation, inner.origin);
  for (int i = 0; i < 3; ++i) origin.v[i] += outer.origin.v[i];
  return {multiply(outer.rotation, inner.rotation), origin};
}

// URDF's roll, pitch, yaw: about the fixed x, then y, then z axes, R = Rz Ry Rx.
Mat3 rpyMatrix(double roll, double pitch, double yaw) {
  // The sines and cosines of our own, the same bits on every platform, so that a file's joints
  // are placed alike everywhere.
  double cr = 1.0, sr = 0.0, cp = 1.0, sp = 0.0, cy = 1.0, sy = 0.0;
  portableSinCos(roll, sr, cr);
  portableSinCos(pitch, sp, cp);
  portableSinCos(yaw, sy, cy);
  return {{{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr},
           {sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr},
           {-sp, cp * sr, cp * cr}}};
}

// The inertia that a point mass m at offset r adds about the origin: m (|r|^2 E - r r^T).
Mat3 parallelAxis(double m, const Vec3d& r) {
  const double rr = r.v[0] * r.v[0] + r.v[1] * r.v[1] + r.v[2] * r.v[2];
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = m * ((i == j ? rr : 0.0) - r.v[i] * r.v[j]);
  return t;
}

// a divided by its largest entry's magnitude (0 where every entry is 0): the tests below then
// neither underflow for a tiny inertia nor overflow for a huge one.
Mat3 scaled(const Mat3& a) {
  double largest = 0.0;
  for (const auto& row : a.m)
    for (double x : row) largest = std::fmax(largest, std::fabs(x));
  Mat3 out = a;
  if (largest == 0.0) return out;
  for (auto& row : out.m)
    for (double& x : row) x = x / largest;
  return out;
}

// The least mass of a body that weighs something, in kilograms: below it the articulated
// inertias' divisions run out of the doubles' range.
constexpr double kLeastMass = 1e-9;

// Sylvester's criterion: every leading minor positive.
bool positiveDefinite(const Mat3& unscaled) {
  const Mat3 a = scaled(unscaled);
  const auto& m = a.m;
  const double minor2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return m[0][0] > 0.0 && minor2 > 0.0 && det > 0.0;
}

// Whether a rotational inertia is a body's: its principal moments obey the triangle inequality
// (each at most the sum of the other two), that is, tr(I)/2 E - I, the body's second moment of
// mass, is positive semidefinite: every principal minor at least 0, to a rounding's tolerance.
bool physicalInertia(const Mat3& unscaled) {
  const Mat3 a = scaled(unscaled);
  const double half = (a.m[0][0] + a.m[1][1] + a.m[2][2]) * 0.5;
  Mat3 s{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.m[i][j] = (i == j ? half : 0.0) - a.m[i][j];
  constexpr double kTolerance = 1e-9;
  const auto& m = s.m;
  for (int i = 0; i < 3; ++i) {
    if (m[i][i] < -kTolerance) return false;
    const int j = (i + 1) % 3;
    if (m[i][i] * m[j][j] - m[i][j] * m[j][i] < -kTolerance) return false;
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return det >= -kTolerance;
}

// Whether a token is a number as URDF writes one (xsd:double's decimal form): a sign, digits with
// at most one point, an exponent; no hexadecimal, no words.
bool decimalNumber(const std::string& token) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i > from;
  };
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  const bool whole = digits();
  bool fraction = false;
  if (i < token.size() && token[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (!whole && !fraction) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == token.size();
}

std::string text(const char* begin, size_t size) {
  return std::string(begin, size);
}
std::string tagOf(const Node* node) {
  return text(node->name(), node->name_size());
}
std::string valueOf(const Attribute* a) {
  return text(a->value(), a->value_size());
}

// Numbers written as C writes them, in the C locale (the programs never set another one).
std::string formatNumber(double x) {
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", x);
  return out;
}

// Whether elements in s nest deeper than limit, counted as rapidxml would reach them or deeper:
// start tags (outside comments, CDATA, declarations and quoted attribute values) less end tags;
// at, where they first do.
bool nestsDeeper(const std::string& s, int limit, size_t& at) {
  int depth = 0;
  size_t i = 0;
  const auto skipPast = [&](const char* end) {
    const size_t found = s.find(end, i);
    i = found == std::string::npos ? s.size() : found + std::strlen(end);
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    if (s.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (s.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (s.compare(i, 2, "<?") == 0) {
      skipPast("?>");
    } else if (s.compare(i, 2, "<!") == 0) {
      skipPast(">");
    } else if (s.compare(i, 2, "</") == 0) {
      --depth;
      skipPast(">");
    } else {
      if (++depth > limit) {
        at = i;
        return true;
      }
      char quote = 0;
      for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          if (s[i - 1] == '/') --depth;
          ++i;
          break;
        }
      }
    }
  }
  return false;
}

struct Material {
  bool hasColour = false;
  float rgba[4] = {0.6f, 0.6f, 0.6f, 1.0f};
};

struct Joint {
  const Node* node = nullptr;
  std::string name;
  bool fixed = false;
  int parent = -1, child = -1;  // links
  Pose origin{kIdentity, {}};
  double axisZ = 1.0;  // the axis, +z or -z of the joint frame
  double damping = 0.0;
  double springTarget = 0.0, springStiffness = 0.0;
  double initialAngle = 0.0, initialVelocity = 0.0;
  int32_t limbSign = 0;
  bool gridDamping = false;
  bool limited = false;  // a revolute joint's limits
  double lower = 0.0, upper = 0.0;
  double effort = 0.0;  // 0: none given
};

struct Link {
  const Node* node = nullptr;
  std::string name;
  int parentJoint = -1;
  std::vector<int> joints;  // whose parent it is, in file order
  // Where the walk put it: its body (-1, the world) and its frame in that body's frame.
  bool reached = false;
  int body = -1;
  Pose inBody{kIdentity, {}};
};

// A body's mass, centre of mass and inertia about it, gathered from its links.
struct MassSum {
  double mass = 0.0;
  Vec3d centre{};
  Mat3 inertia{};
};

class Reader {
 public:
  Reader(const std::string& text, const std::string& name) : text_(text), name_(name) {}

  bool read(ModelDescription& out, std::string& error) {
    const bool ok = readAll(out);
    if (!ok) error = error_;
    return ok;
  }

 private:
  const std::string& text_;
  const std::string& name_;
  std::vector<char> buffer_;
  std::string error_;
  std::set<std::string> prefixes_;  // those bound to our namespace
  std::unordered_map<std::string, Material> materials_;
  std::vector<Link> links_;
  std::vector<Joint> joints_;
  std::unordered_map<std::string, int> linkByName_;

  // The line of a place in the text, 0 where not known.
  size_t lineAt(size_t offset) const {
    if (offset > text_.size()) return 0;
    size_t line = 1;
    for (size_t i = 0; i < offset; ++i) line += text_[i] == '\n' ? 1 : 0;
    return line;
  }
  size_t lineOf(const char* where) const {
    if (buffer_.empty() || where < buffer_.data() || where >= buffer_.data() + buffer_.size())
      return 0;
    return lineAt(static_cast<size_t>(where - buffer_.data()));
  }

  bool failAt(size_t line, const std::string& what) {
    error_ = name_;
    if (line > 0) error_ += ':' + std::to_string(line);
    error_ += ": " + what;
    return false;
  }

  // The element as a message names it: its tag, and the link, joint or material it is part of.
  static std::string describe(const Node* node) {
    std::string tag = "<";  // appended, not "<" + ..., which GCC 12 wrongly warns of
    tag += tagOf(node);
    tag += '>';
    for (const Node* n = node; n != nullptr && n->type() == rapidxml::node_element;
         n = n->parent()) {
      const std::string t = tagOf(n);
      const bool robotsMaterial =
          t == "material" && n->parent() != nullptr && tagOf(n->parent()) == "robot";
      if (t == "link" || t == "joint" || robotsMaterial || t == "robot") {
        const Attribute* a = n->first_attribute("name");
        std::string owner = t;
        if (a != nullptr) owner += ' ' + inQuotes(valueOf(a));
        return n == node ? owner : tag + " of " + owner;
      }
    }
    return tag;
  }

  bool fail(const Node* node, const std::string& what) {
    return failAt(lineOf(node->name()), describe(node) + ": " + what);
  }

  // One attribute's numbers, exactly count of them, each finite.
  bool numbers(const Node* node, const Attribute* a, int count, double* out) {
    const std::string name = text(a->name(), a->name_size());
    const std::string value = valueOf(a);
    size_t at = 0;
    int n = 0;
    while (true) {
      at = value.find_first_not_of(" \t\r\n", at);
      if (at == std::string::npos) break;
      const size_t end = std::min(value.find_first_of(" \t\r\n", at), value.size());
      const std::string token = value.substr(at, end - at);
      at = end;
      if (n == count) break;
      char* stop = nullptr;
      errno = 0;
      const double x = std::strtod(token.c_str(), &stop);
      if (stop != token.c_str() + token.size())
        return fail(node,
                    name + " " + inQuotes(value) + ": " + inQuotes(token) + " is not a number");
      if (!std::isfinite(x) || (errno == ERANGE && std::fabs(x) > 1.0))
        return fail(node, name + " " + inQuotes(value) + ": " + inQuotes(token) +
                              " is not a finite number");
      if (!decimalNumber(token))
        return fail(node, name + " " + inQuotes(value) + ": " + inQuotes(token) +
                              " is not a decimal number");
      out[n++] = x;
    }
    if (n != count || at != std::string::npos)
      return fail(
          node, name + " " + inQuotes(value) + " is not " +
                    (count == 1 ? std::string("one number") : std::to_string(count) + " numbers"));
    return true;
  }

  // An optional attribute's numbers: left as they are where it is not there.
  bool optional(const Node* node, const char* name, int count, double* out) {
    const Attribute* a = node->first_attribute(name);
    return a == nullptr || numbers(node, a, count, out);
  }
  bool required(const Node* node, const char* name, int count, double* out) {
    const Attribute* a = node->first_attribute(name);
    if (a == nullptr) return fail(node, std::string("no ") + name + " attribute");
    return numbers(node, a, count, out);
  }
  bool requiredText(const Node* node, const char* name, std::string& out) {
    const Attribute* a = node->first_attribute(name);
    if (a == nullptr || a->value_size() == 0)
      return fail(node, std::string("no ") + name + " attribute");
    out = valueOf(a);
    return true;
  }
  bool notNegative(const Node* node, const char* name, double x) {
    if (x < 0.0) return fail(node, std::string(name) + " " + formatNumber(x) + " is negative");
    return true;
  }

  // An element's origin (xyz, rpy), the identity where it has none.
  bool originOf(const Node* parent, Pose& pose) {
    pose = {kIdentity, {}};
    const Node* origin = parent->first_node("origin");
    if (origin == nullptr) return true;
    double rpy[3] = {0, 0, 0};
    if (!optional(origin, "xyz", 3, pose.origin.v) || !optional(origin, "rpy", 3, rpy))
      return false;
    pose.rotation = rpyMatrix(rpy[0], rpy[1], rpy[2]);
    return true;
  }

  bool colourOf(const Node* colour, Material& material) {
    double rgba[4];
    if (!required(colour, "rgba", 4, rgba)) return false;
    for (int i = 0; i < 4; ++i) {
      if (rgba[i] < 0.0 || rgba[i] > 1.0)
        return fail(colour, "rgba " + inQuotes(valueOf(colour->first_attribute("rgba"))) +
                                " is not four numbers from 0 to 1");
      material.rgba[i] = static_cast<float>(rgba[i]);
    }
    material.hasColour = true;
    return true;
  }

  bool readAll(ModelDescription& out) {
    if (text_.size() > kMaxUrdfBytes)
      return failAt(0, std::to_string(text_.size()) + " bytes, more than the " +
                           std::to_string(kMaxUrdfBytes >> 20) + " MiB a URDF file may have");
    const size_t nul = text_.find('\0');
    if (nul != std::string::npos) return failAt(lineAt(nul), "a NUL byte: not XML text");
    size_t deepAt = 0;
    if (nestsDeeper(text_, kMaxXmlDepth, deepAt))
      return failAt(lineAt(deepAt),
                    "elements nested more than " + std::to_string(kMaxXmlDepth) + " deep");

    buffer_.assign(text_.begin(), text_.end());
    buffer_.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
      document.parse<rapidxml::parse_doctype_node | rapidxml::parse_validate_closing_tags>(
          buffer_.data());
    } catch (const rapidxml::parse_error& e) {
      return failAt(lineOf(e.where<char>()), std::string("not XML: ") + e.what());
    } catch (const std::bad_alloc&) {
      return failAt(0, "not enough memory to read it");
    }

    const Node* robot = nullptr;
    for (const Node* n = document.first_node(); n != nullptr; n = n->next_sibling()) {
      if (n->type() == rapidxml::node_doctype)
        return failAt(lineOf(n->value()),
                      "a DOCTYPE, which URDF does not use: its entities would not be expanded");
      if (n->type() == rapidxml::node_element && robot == nullptr) robot = n;
    }
    if (robot == nullptr) return failAt(0, "not URDF: no element");
    if (tagOf(robot) != "robot") return fail(robot, "not URDF: the root element is not <robot>");

    ModelDescription description;
    if (!requiredText(robot, "name", description.name)) return false;
    for (const Attribute* a = robot->first_attribute(); a != nullptr; a = a->next_attribute()) {
      const std::string name = text(a->name(), a->name_size());
      if (name.rfind("xmlns:", 0) == 0 && valueOf(a) == kFiguresUrdfNamespace)
        prefixes_.insert(name.substr(6));
    }
    // <figures:keys push="TORQUE"/>: the torque of Left and Right, where the model gives one.
    if (const Node* keys = ownElement(robot, "keys")) {
      if (!optional(keys, "push", 1, &description.keyTorque)) return false;
      if (!(description.keyTorque >= 0.0)) {
        return fail(keys, "push " + formatNumber(description.keyTorque) + " is negative");
      }
    }
    // <figures:stepping scheme="fourth-order|figure" substeps="N"/>: how a step advances it.
    if (const Node* stepping = ownElement(robot, "stepping")) {
      if (const Attribute* a = stepping->first_attribute("scheme")) {
        const std::string scheme = valueOf(a);
        if (scheme == "figure") {
          description.scheme = Scheme::kFigure;
        } else if (scheme != "fourth-order") {
          return fail(stepping,
                      "scheme " + inQuotes(scheme) + " is neither \"fourth-order\" nor \"figure\"");
        }
      }
      double substeps = kDefaultSubsteps;
      if (!optional(stepping, "substeps", 1, &substeps)) return false;
      if (!(substeps >= 1.0 && substeps <= kMostSubsteps && substeps == std::floor(substeps)))
        return fail(stepping, "substeps " + formatNumber(substeps) +
                                  " is not a whole number from 1 to " +
                                  std::to_string(kMostSubsteps));
      if (description.scheme == Scheme::kFigure && stepping->first_attribute("substeps") != nullptr)
        return fail(stepping, "the figure's scheme takes no substeps");
      description.substeps = static_cast<int32_t>(substeps);
    }
    return readMaterials(robot) && readLinks(robot) && readJoints(robot) &&
           walk(robot, description) && finish(description, out);
  }

  bool readMaterials(const Node* robot) {
    for (const Node* n = robot->first_node("material"); n != nullptr;
         n = n->next_sibling("material")) {
      std::string name;
      if (!requiredText(n, "name", name)) return false;
      if (materials_.count(name) != 0) return fail(n, "a second material of that name");
      Material material;
      const Node* colour = n->first_node("color");
      if (colour != nullptr && !colourOf(colour, material)) return false;
      materials_[name] = material;
    }
    return true;
  }

  // A material named and coloured in a link's visual is defined from there on, for the visuals
  // of the links that follow in the file (as urdfdom reads it); one named alone must be defined
  // before it, at the robot or in an earlier link.
  bool readVisualMaterials(const Node* link) {
    for (const Node* v = link->first_node("visual"); v != nullptr; v = v->next_sibling("visual")) {
      const Node* m = v->first_node("material");
      if (m == nullptr) continue;
      std::string name;
      const Node* colour = m->first_node("color");
      if (colour == nullptr) {
        if (!requiredText(m, "name", name)) return false;
        if (materials_.count(name) == 0) return fail(m, "no material is named " + inQuotes(name));
        continue;
      }
      const Attribute* named = m->first_attribute("name");
      if (named == nullptr || named->value_size() == 0) continue;
      name = valueOf(named);
      if (materials_.count(name) != 0) continue;
      Material material;
      if (!colourOf(colour, material)) return false;
      materials_[name] = material;
    }
    return true;
  }

  bool readLinks(const Node* robot) {
    for (const Node* n = robot->first_node("link"); n != nullptr; n = n->next_sibling("link")) {
      if (!readVisualMaterials(n)) return false;
      Link link;
      link.node = n;
      if (!requiredText(n, "name", link.name)) return false;
      if (!linkByName_.emplace(link.name, static_cast<int>(links_.size())).second)
        return fail(n, "a second link of that name");
      links_.push_back(std::move(link));
    }
    if (links_.empty()) return fail(robot, "no links");
    return true;
  }

  // A joint's parent or child link, by name.
  bool linkOf(const Node* joint, const char* role, int& link) {
    const Node* n = joint->first_node(role);
    if (n == nullptr) return fail(joint, std::string("no <") + role + ">");
    std::string name;
    if (!requiredText(n, "link", name)) return false;
    const auto found = linkByName_.find(name);
    if (found == linkByName_.end()) return fail(n, "no link is named " + inQuotes(name));
    link = found->second;
    return true;
  }

  bool readJoints(const Node* robot) {
    std::set<std::string> names;
    for (const Node* n = robot->first_node("joint"); n != nullptr; n = n->next_sibling("joint")) {
      Joint joint;
      joint.node = n;
      std::string type;
      if (!requiredText(n, "name", joint.name) || !requiredText(n, "type", type)) return false;
      if (!names.insert(joint.name).second) return fail(n, "a second joint of that name");
      if (type == "prismatic" || type == "planar" || type == "floating")
        return fail(n, "type " + inQuotes(type) +
                           " is not supported: only revolute, continuous and fixed joints");
      if (type != "revolute" && type != "continuous" && type != "fixed")
        return fail(n, "unknown type " + inQuotes(type));
      joint.fixed = type == "fixed";
      if (!linkOf(n, "parent", joint.parent) || !linkOf(n, "child", joint.child)) return false;
      if (joint.parent == joint.child) return fail(n, "its parent is its child");
      Link& child = links_[static_cast<size_t>(joint.child)];
      if (child.parentJoint >= 0)
        return fail(n, "link " + inQuotes(child.name) + " is already the child of joint " +
                           inQuotes(joints_[static_cast<size_t>(child.parentJoint)].name) +
                           ": a link has one parent");
      if (!originOf(n, joint.origin) || !readJointDetails(n, type, joint)) return false;
      child.parentJoint = static_cast<int>(joints_.size());
      links_[static_cast<size_t>(joint.parent)].joints.push_back(child.parentJoint);
      joints_.push_back(std::move(joint));
    }
    return true;
  }

  bool readJointDetails(const Node* n, const std::string& type, Joint& joint) {
    if (n->first_node("mimic") != nullptr)
      return fail(n->first_node("mimic"), "a joint that mimics another is not supported");
    const Node* limit = n->first_node("limit");
    if (type == "revolute" && limit == nullptr) return fail(n, "a revolute joint needs <limit>");
    if (limit != nullptr) {
      double velocity = 0.0;
      if (!optional(limit, "lower", 1, &joint.lower) ||
          !optional(limit, "upper", 1, &joint.upper) ||
          !optional(limit, "effort", 1, &joint.effort) ||
          !notNegative(limit, "effort", joint.effort) || !optional(limit, "velocity", 1, &velocity))
        return false;
      // A continuous joint's limit gives its effort alone.
      joint.limited = type == "revolute";
      if (joint.limited && !(joint.lower <= joint.upper))
        return fail(limit, "lower " + formatNumber(joint.lower) + " is above upper " +
                               formatNumber(joint.upper));
    }
    if (const Node* dynamics = n->first_node("dynamics"); dynamics != nullptr) {
      double friction = 0.0;
      if (!optional(dynamics, "damping", 1, &joint.damping) ||
          !notNegative(dynamics, "damping", joint.damping) ||
          !optional(dynamics, "friction", 1, &friction))
        return false;
    }
    const Node* initial = ownElement(n, "initial");
    const Node* spring = ownElement(n, "spring");
    const Node* limb = ownElement(n, "limb");
    const Node* gridDamping = ownElement(n, "grid_damping");
    joint.gridDamping = gridDamping != nullptr;
    if (joint.fixed) {
      for (const Node* own : {initial, spring, limb, gridDamping}) {
        if (own != nullptr) return fail(own, "a fixed joint does not turn");
      }
      return true;
    }
    if (limb != nullptr) {
      double sign = 0.0;
      if (!required(limb, "sign", 1, &sign)) return false;
      if (sign != 1.0 && sign != -1.0)
        return fail(limb, "sign " + formatNumber(sign) + " is neither 1 nor -1");
      joint.limbSign = static_cast<int32_t>(sign);
    }
    if (initial != nullptr && (!optional(initial, "angle", 1, &joint.initialAngle) ||
                               !optional(initial, "velocity", 1, &joint.initialVelocity)))
      return false;
    if (spring != nullptr && (!optional(spring, "target", 1, &joint.springTarget) ||
                              !required(spring, "stiffness", 1, &joint.springStiffness) ||
                              !notNegative(spring, "stiffness", joint.springStiffness)))
      return false;

    // The axis, (1, 0, 0) where none is given, must be the joint frame's +z or -z.
    double axis[3] = {1.0, 0.0, 0.0};
    const Node* axisNode = n->first_node("axis");
    if (axisNode != nullptr && !optional(axisNode, "xyz", 3, axis)) return false;
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const Node* where = axisNode != nullptr ? axisNode : n;
    if (!(length > 0.0)) return fail(where, "the axis has no direction");
    if (std::fabs(axis[0]) > kPlanarTolerance * length ||
        std::fabs(axis[1]) > kPlanarTolerance * length)
      return fail(where, "the axis (" + formatNumber(axis[0]) + " " + formatNumber(axis[1]) + " " +
                             formatNumber(axis[2]) +
                             ") is not along z: only joints that turn in the plane x-y");
    joint.axisZ = axis[2] > 0.0 ? 1.0 : -1.0;
    return true;
  }

  // A child element of ours, <PREFIX:name> with PREFIX bound to our namespace.
  const Node* ownElement(const Node* parent, const char* name) const {
    for (const std::string& prefix : prefixes_) {
      const std::string tag = prefix + ":" + name;
      if (const Node* n = parent->first_node(tag.c_str()); n != nullptr) return n;
    }
    return nullptr;
  }

  // Depth first from the root, with a stack of links: each link's body and frame, bodies made
  // by turning joints, links of fixed joints merged into their parent's body.
  bool walk(const Node* robot, ModelDescription& description) {
    int root = -1;
    for (size_t i = 0; i < links_.size(); ++i) {
      if (links_[i].parentJoint >= 0) continue;
      if (root >= 0)
        return fail(links_[i].node, "a second root link besides " +
                                        inQuotes(links_[static_cast<size_t>(root)].name) +
                                        ": one link must carry all the others");
      root = static_cast<int>(i);
    }
    if (root < 0)
      return fail(robot, "no root link: every link is a joint's child, the joints form a cycle");

    std::vector<MassSum> sums;
    std::vector<const Node*> bodyLinks;
    std::vector<int> stack = {root};
    links_[static_cast<size_t>(root)].reached = true;
    while (!stack.empty()) {
      Link& link = links_[static_cast<size_t>(stack.back())];
      stack.pop_back();
      if (link.parentJoint >= 0) {
        const Joint& joint = joints_[static_cast<size_t>(link.parentJoint)];
        const Link& parent = links_[static_cast<size_t>(joint.parent)];
        const Pose frame = compose(parent.inBody, joint.origin);  // in the parent's body
        if (joint.fixed) {
          link.body = parent.body;
          link.inBody = frame;
        } else {
          const Mat3& r = frame.rotation;
          if (std::fabs(std::fabs(r.m[2][2]) - 1.0) > kPlanarTolerance)
            return fail(joint.node,
                        "its frame's z is not along the root's z: only joints that turn in "
                        "the plane x-y");
          if (description.bodies.size() == kMaxUrdfBodies)
            return fail(joint.node, "more than " + std::to_string(kMaxUrdfBodies) + " bodies");
          BodyDescription body;
          body.name = link.name;
          body.parent = parent.body;
          body.x = frame.origin.v[0];
          body.y = frame.origin.v[1];
          body.z = frame.origin.v[2];
          // The frame is Rz(yaw), or Rz(yaw) Rx(pi) where its z is the parent's -z: its first
          // column is (cos yaw, sin yaw, 0), kept as it is for the joint's placement.
          body.yaw = std::atan2(r.m[1][0], r.m[0][0]);
          body.yawSin = r.m[1][0];
          body.yawCos = r.m[0][0];
          body.flipped = r.m[2][2] * joint.axisZ < 0.0;
          body.damping = joint.damping;
          body.gridDamping = joint.gridDamping;
          body.springTarget = joint.springTarget;
          body.springStiffness = joint.springStiffness;
          body.initialAngle = joint.initialAngle;
          body.initialVelocity = joint.initialVelocity;
          body.limbSign = joint.limbSign;
          body.limited = joint.limited;
          body.lower = joint.lower;
          body.upper = joint.upper;
          body.effort = joint.effort;
          link.body = static_cast<int>(description.bodies.size());
          link.inBody = {joint.axisZ < 0.0 ? kFlip : kIdentity, {}};
          description.bodies.push_back(std::move(body));
          sums.emplace_back();
          bodyLinks.push_back(link.node);
        }
      }
      if (!addInertial(link, link.body >= 0 ? &sums[static_cast<size_t>(link.body)] : nullptr) ||
          !addVisuals(
              link, link.body >= 0 ? &description.bodies[static_cast<size_t>(link.body)] : nullptr))
        return false;
      for (auto j = link.joints.rbegin(); j != link.joints.rend(); ++j) {
        const int child = joints_[static_cast<size_t>(*j)].child;
        links_[static_cast<size_t>(child)].reached = true;
        stack.push_back(child);
      }
    }
    for (const Link& link : links_)
      if (!link.reached)
        return fail(link.node, "not reached from the root link " +
                                   inQuotes(links_[static_cast<size_t>(root)].name) +
                                   ": its joints form a cycle");

    for (size_t b = 0; b < sums.size(); ++b) {
      const MassSum& sum = sums[b];
      if (!(sum.mass > 0.0))
        return fail(bodyLinks[b], "a turning body of mass " + formatNumber(sum.mass) +
                                      ": it needs a positive mass");
      if (!positiveDefinite(sum.inertia))
        return fail(bodyLinks[b], "its inertia about its centre of mass is not positive definite");
      BodyDescription& body = description.bodies[b];
      body.mass = sum.mass;
      for (int i = 0; i < 3; ++i) body.centre[i] = sum.centre.v[i];
      const auto& m = sum.inertia.m;
      const double inertia[6] = {m[0][0], m[0][1], m[0][2], m[1][1], m[1][2], m[2][2]};
      std::copy(inertia, inertia + 6, body.inertia);
    }
    return true;
  }

  // The link's inertial, checked, and added into sum (the world's, where sum is null, ignored).
  bool addInertial(const Link& link, MassSum* sum) {
    const Node* n = link.node->first_node("inertial");
    if (n == nullptr) return true;
    Pose origin;
    if (!originOf(n, origin)) return false;
    const Node* massNode = n->first_node("mass");
    const Node* inertiaNode = n->first_node("inertia");
    if (massNode == nullptr) return fail(n, "no <mass>");
    if (inertiaNode == nullptr) return fail(n, "no <inertia>");
    double mass = 0.0;
    double v[6];  // ixx ixy ixz iyy iyz izz
    const char* names[6] = {"ixx", "ixy", "ixz", "iyy", "iyz", "izz"};
    if (!required(massNode, "value", 1, &mass)) return false;
    for (int i = 0; i < 6; ++i)
      if (!required(inertiaNode, names[i], 1, &v[i])) return false;
    if (sum == nullptr) return true;
    if (!notNegative(massNode, "mass", mass)) return false;
    if (mass > 0.0 && mass < kLeastMass) {
      return fail(massNode, "mass " + formatNumber(mass) +
                                " is too small to simulate (at least 1e-9 kg; a link that "
                                "weighs nothing has no <inertial>)");
    }
    const Mat3 inertia = {{{v[0], v[1], v[2]}, {v[1], v[3], v[4]}, {v[2], v[4], v[5]}}};
    const bool zero = v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0;
    const bool none = mass == 0.0 && zero;  // a link that weighs nothing
    if (!none && !positiveDefinite(inertia)) return fail(inertiaNode, "not positive definite");
    if (!none && !physicalInertia(inertia)) {
      return fail(inertiaNode,
                  "its principal moments break the triangle inequality (each must be at most the "
                  "sum of the other two): no body has this inertia");
    }

    // Into the body's frame, then about the body's new centre of mass.
    const Mat3 r = multiply(link.inBody.rotation, origin.rotation);
    const Mat3 turned = multiply(multiply(r, inertia), transposed(r));
    const Pose at = compose(link.inBody, origin);
    const double total = sum->mass + mass;
    Vec3d centre = at.origin;
    if (total > 0.0)
      for (int i = 0; i < 3; ++i)
        centre.v[i] = (sum->mass * sum->centre.v[i] + mass * at.origin.v[i]) / total;
    Vec3d fromOld{}, fromNew{};
    for (int i = 0; i < 3; ++i) {
      fromOld.v[i] = sum->centre.v[i] - centre.v[i];
      fromNew.v[i] = at.origin.v[i] - centre.v[i];
    }
    const Mat3 a = parallelAxis(sum->mass, fromOld);
    const Mat3 b = parallelAxis(mass, fromNew);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum->inertia.m[i][j] += turned.m[i][j] + a.m[i][j] + b.m[i][j];
    sum->mass = total;
    sum->centre = centre;
    return true;
  }

  // The link's visuals, checked, and added to body (the world's, where body is null, left out).
  bool addVisuals(const Link& link, BodyDescription* body) {
    for (const Node* n = link.node->first_node("visual"); n != nullptr;
         n = n->next_sibling("visual")) {
      Pose origin;
      if (!originOf(n, origin)) return false;
      const Node* geometry = n->first_node("geometry");
      if (geometry == nullptr) return fail(n, "no <geometry>");
      const Node* shape = geometry->first_node();
      while (shape != nullptr && shape->type() != rapidxml::node_element)
        shape = shape->next_sibling();
      if (shape == nullptr) return fail(geometry, "no shape");
      VisualShape visual;
      double extent[3] = {0, 0, 0};  // along the shape's own x, y, z
      const std::string kind = tagOf(shape);
      if (kind == "box") {
        visual.kind = VisualShape::Kind::kBox;
        if (!required(shape, "size", 3, extent)) return false;
      } else if (kind == "cylinder" || kind == "sphere") {
        double radius = 0.0, length = 0.0;
        if (!required(shape, "radius", 1, &radius) ||
            (kind == "cylinder" && !required(shape, "length", 1, &length)))
          return false;
        visual.kind =
            kind == "cylinder" ? VisualShape::Kind::kCylinder : VisualShape::Kind::kSphere;
        extent[0] = extent[1] = 2.0 * radius;
        extent[2] = kind == "cylinder" ? length : 2.0 * radius;
      } else if (kind == "mesh") {
        visual.kind = VisualShape::Kind::kMesh;
        std::string file;
        if (!requiredText(shape, "filename", file)) return false;
      } else {
        return fail(shape, "unknown shape");
      }
      for (double e : extent)
        if (!notNegative(shape, "size", e)) return false;
      Material material;
      if (const Node* m = n->first_node("material"); m != nullptr) {
        std::string name;
        const Node* colour = m->first_node("color");
        if (colour != nullptr) {
          if (!colourOf(colour, material)) return false;
        } else {
          if (!requiredText(m, "name", name)) return false;
          const auto found = materials_.find(name);
          if (found == materials_.end()) return fail(m, "no material is named " + inQuotes(name));
          material = found->second;
        }
      }
      if (body == nullptr) continue;

      // Seen from above: the shape's axis nearest to z points out of the plane; of the other
      // two, its z (a cylinder's length) where it lies in the plane, else its x, is the
      // drawing's x.
      const Pose at = compose(link.inBody, origin);
      const Mat3& r = at.rotation;
      int up = 0;
      for (int k = 1; k < 3; ++k)
        if (std::fabs(r.m[2][k]) > std::fabs(r.m[2][up])) up = k;
      const int across = up == 2 ? 0 : 2, along = 3 - up - across;
      visual.x = at.origin.v[0];
      visual.y = at.origin.v[1];
      visual.yaw = std::atan2(r.m[1][across], r.m[0][across]);
      visual.sizeX = extent[across];
      visual.sizeY = extent[along];
      std::copy(material.rgba, material.rgba + 4, visual.colour);
      body->visuals.push_back(visual);
    }
    return true;
  }

  static bool finish(ModelDescription& description, ModelDescription& out) {
    out = std::move(description);
    return true;
  }
};

}  // namespace

bool readUrdf(const std::string& text, const std::string& name, ModelDescription& description,
              std::string& error) {
  return Reader(text, name).read(description, error);
}

bool readUrdfFile(const std::string& path, ModelDescription& description, std::string& error,
                  std::string* content) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (code) {
    error = path + ": " + code.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = path + ": not a regular file";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, code);
  if (!code && size > kMaxUrdfBytes) {
    error = path + ": " + std::to_string(size) + " bytes, more than the " +
            std::to_string(kMaxUrdfBytes >> 20) + " MiB a URDF file may have";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  // One byte more than it had tells a file that grew meanwhile; readUrdf bounds the whole.
  std::string text(std::min<uintmax_t>(code ? kMaxUrdfBytes : size, kMaxUrdfBytes) + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  text.resize(static_cast<size_t>(file.gcount()));
  if (!readUrdf(text, path, description, error)) return false;
  if (content != nullptr) *content = std::move(text);
  return true;
}
