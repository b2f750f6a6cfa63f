#include <eng/EngMath>

#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

static eng::Logger engMathLogger("com.corvane.eng.EngMath", __FILE__);

namespace eng {

namespace {

// Maps the already shifted argument onto [-pi, pi) and evaluates the parabola.
// The floor is the truncation, minus one unless u > 0: for u equal to 0 or a
// negative integer the fraction is 1, not 0 (both give the same end of the
// period). std::trunc keeps huge and non-finite arguments defined.
inline float parabolicSine(float shifted) {
    float u = shifted * INV_TWO_PI;
    float whole = std::trunc(u);
    if (!(u > 0.0f)) whole -= 1.0f;
    float w = (u - whole) * TWO_PI - PI;
    return 1.2732395f * w - 0.4052847f * w * std::fabs(w);
}

} // namespace

float fastSin(float x) { return parabolicSine(x + PI); }

float fastCos(float x) { return parabolicSine(x + 4.712389f); }

glm::vec2 normalizeSafe(const glm::vec2& v) {
    float lengthSquared = glm::dot(v, v);
    if (lengthSquared > 0.0f) return v / std::sqrt(lengthSquared);
    return v;
}

glm::vec3 normalizeSafe(const glm::vec3& v) {
    float lengthSquared = glm::dot(v, v);
    if (lengthSquared > 0.0f) return v / std::sqrt(lengthSquared);
    return v;
}

bool isInfinite(const glm::vec3& v) {
    return std::isinf(v.x) || std::isinf(v.y) || std::isinf(v.z);
}

glm::quat fastSlerp(const glm::quat& q1, const glm::quat& q2, float t) {
    float d = glm::dot(q1, q2);
    bool opposite = d < 0.0f;
    d = std::fabs(d);

    float w1, w2;
    if (1.0f - d < 0.0001f) {
        // Nearly the same rotation: the sine ratio is ill-conditioned, lerp instead.
        w1 = 1.0f - t;
        w2 = t;
    } else {
        float theta = std::acos(d);
        float sinTheta = fastSin(theta);
        w1 = fastSin((1.0f - t) * theta) / sinTheta;
        w2 = fastSin(t * theta) / sinTheta;
    }
    if (opposite) w2 = -w2;

    glm::quat r(q1.w * w1 + q2.w * w2, q1.x * w1 + q2.x * w2, q1.y * w1 + q2.y * w2, q1.z * w1 + q2.z * w2);
    float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (!(length > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quat(r.w / length, r.x / length, r.y / length, r.z / length);
}

float headingAngle(const glm::quat& q) {
    glm::vec3 x = q * glm::vec3(1.0f, 0.0f, 0.0f);
    glm::vec2 h = normalizeSafe(glm::vec2(x.x, x.z));
    if (h.x == 0.0f && h.y == 0.0f) return 0.0f;
    return std::atan2(-h.y, h.x);
}

namespace {

glm::vec2 closestOnEdge(const glm::vec2& p, const glm::vec2& s, const glm::vec2& e) {
    if (s == e) return s;
    glm::vec2 edge = e - s;
    float k = glm::dot(p - s, edge) / glm::dot(edge, edge);
    if (k <= 0.0f) return s;
    if (k >= 1.0f) return e;
    return s + k * edge;
}

float distanceSquared(const glm::vec2& a, const glm::vec2& b) {
    glm::vec2 d = a - b;
    return glm::dot(d, d);
}

} // namespace

glm::vec2 closestPointOnSegment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    glm::vec2 best = closestOnEdge(p, a, b);
    float bestDistance = distanceSquared(p, best);
    glm::vec2 candidate = closestOnEdge(p, b, c);
    float distance = distanceSquared(p, candidate);
    if (distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
    }
    candidate = closestOnEdge(p, c, a);
    if (distanceSquared(p, candidate) < bestDistance) best = candidate;
    return best;
}

glm::mat3 matrixFromAngles(float first, float second, float third) {
    float c1 = std::cos(first), s1 = std::sin(first);
    float c2 = std::cos(second), s2 = std::sin(second);
    float c3 = std::cos(third), s3 = std::sin(third);
    glm::mat3 m;
    // m[column][row]
    m[0][0] = c2 * c3;
    m[1][0] = s1 * s2 - c1 * c2 * s3;
    m[2][0] = s1 * c2 * s3 + c1 * s2;
    m[0][1] = s3;
    m[1][1] = c1 * c3;
    m[2][1] = -s1 * c3;
    m[0][2] = -s2 * c3;
    m[1][2] = c1 * s2 * s3 + s1 * c2;
    m[2][2] = c1 * c2 - s1 * s2 * s3;
    return m;
}

glm::mat3 matrixFromAngleAxis(const glm::vec3& axis, float angle) {
    float c = fastCos(angle);
    float s = fastSin(angle);
    float k = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    glm::mat3 m;
    m[0][0] = x * x * k + c;
    m[1][0] = x * y * k - z * s;
    m[2][0] = x * z * k + y * s;
    m[0][1] = x * y * k + z * s;
    m[1][1] = y * y * k + c;
    m[2][1] = y * z * k - x * s;
    m[0][2] = x * z * k - y * s;
    m[1][2] = y * z * k + x * s;
    m[2][2] = z * z * k + c;
    return m;
}

namespace Quaternion {

glm::quat fromRotationMatrix(const glm::mat3& m) { return glm::normalize(glm::quat_cast(m)); }

} // namespace Quaternion

namespace {

// The largest magnitude of a vector's components.
float rayTriangleMagnitude(const glm::vec3& v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

} // namespace

bool Ray::intersectsTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, glm::vec3& location) const {
    // 2^-52 as a float: anything smaller counts as parallel to the plane.
    const float parallelEpsilon = 2.220446049250313e-16f;
    glm::vec3 e1 = b - a;
    glm::vec3 e2 = c - a;
    glm::vec3 n = glm::cross(e1, e2);
    float dn = glm::dot(direction, n);
    float sign;
    if (dn > parallelEpsilon) {
        sign = 1.0f;
    } else if (dn < -parallelEpsilon) {
        sign = -1.0f;
        dn = -dn;
    } else {
        return false;
    }
    glm::vec3 diff = origin - a;
    float u = sign * glm::dot(direction, glm::cross(diff, e2));
    float v = sign * glm::dot(direction, glm::cross(e1, diff));
    if (u < 0.0f || v < 0.0f || u + v > dn) {
        // A ray through an edge or a vertex lies on the boundary of every triangle that meets
        // there: u, v or dn - u - v is 0, and the rounding of the products above makes it a little
        // negative in each of them just as well, so that the ray would slip through the mesh
        // between them. A value that misses by less than the rounding of the products that make
        // it counts as on the edge; what lies further outside still misses.
        //
        // Most misses lie further outside than the triangle is wide, which no rounding explains.
        if (u < -dn || v < -dn || u + v > dn + dn) return false;
        // Nor for a ray that runs (all but) in the triangle's plane: along an edge, where it
        // meets the plane is rounding alone.
        const float grazing = 1.0f / (1 << 12); // the sine of the shallowest angle, about 0.014 degrees
        if (dn < grazing * rayTriangleMagnitude(direction) * rayTriangleMagnitude(n)) return false;
        const float edgeTolerance = 1.0f / (1 << 20); // a few units in the last place of a float
        const float slack = edgeTolerance * rayTriangleMagnitude(direction);
        // The error of diff also grows with the coordinates it was taken from.
        const float reach = rayTriangleMagnitude(diff) + rayTriangleMagnitude(origin) + rayTriangleMagnitude(a);
        const float side1 = rayTriangleMagnitude(e1), side2 = rayTriangleMagnitude(e2);
        if (u < -slack * reach * side2) return false;
        if (v < -slack * side1 * reach) return false;
        if (u + v > dn + slack * (side1 * side2 + reach * (side1 + side2))) return false;
    }
    float q = -sign * glm::dot(diff, n);
    if (q < 0.0f) return false;
    location = origin + direction * (q / dn);
    return true;
}

} // namespace eng
