/*
 * Builds an arrow from a cylinder shaft and a pyramid tip along the Y axis, and a set of coloured
 * axis rods from three such arrows. The constructors call updateGeometry, which makes new parts
 * from the stored sizes and swaps them in for the old ones. Colours and materials are passed down
 * to the parts that exist at the time of the call.
 */
#include <eng/Arrow>

#include <eng/Cylinder>
#include <eng/EngMath>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/Pyramid>

#include <cmath>

namespace eng {

namespace {


const ColorRGBA X_COLOR(1.0f, 0.0f, 0.0f, 0.4f);
const ColorRGBA Y_COLOR(0.0f, 1.0f, 0.0f, 0.25f);
const ColorRGBA Z_COLOR(0.0f, 0.0f, 1.0f, 0.4f);

// A part built before is taken out of the node before its replacement goes in.
template <class T>
void replacePart(Node& node, Handle<T>& slot, const Handle<T>& part) {
    // Has to happen while the slot still holds the old part; once overwritten, the slot no longer
    // tells which child to remove.
    if (slot) node.detachChild(slot);
    slot = part;
    node.attachChild(part);
}

glm::quat rotationFromAngles(float x, float y, float z) {
    return Quaternion::fromRotationMatrix(Matrix3::fromAngles(x, y, z));
}

} // namespace

Arrow::Arrow(const std::string& name, float length, float width) : Node(name), length(length), width(width) {
    updateGeometry();
}

Arrow::~Arrow() {
    tip = nullptr;
    shaft = nullptr;
}

// Reaches the present parts only. updateGeometry makes new meshes and copies no material to them,
// so a material has to be set again after a rebuild.
void Arrow::setMaterial(const Handle<Material>& material, bool replace) {
    if (shaft) shaft->setMaterial(material, replace);
    if (tip) tip->setMaterial(material, replace);
}

void Arrow::updateGeometry() {
    const float shaftRadius = static_cast<float>(0.75 * static_cast<double>(width));
    Handle<Cylinder> newShaft(new Cylinder(getName() + "-base", 4, 16, shaftRadius, length, false, true));
    // A quarter turn about +X lays the cylinder's Z axis along Y.
    const float halfAngle = 90.0f * DEGREES_TO_RADIANS * 0.5f;
    const float s = static_cast<float>(std::sin(static_cast<double>(halfAngle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(halfAngle)));
    // The quaternion takes w first, then x, y, z. For a turn of 90 degrees the half angle is 45,
    // so both c and s are about 0.707.
    const glm::quat quarterTurn(c, s, 0.0f, 0.0f);
    newShaft->getMeshData()->rotatePoints(quarterTurn);
    // The normals need the same turn as the points, or the shaft would be lit as if it still lay
    // along Z.
    newShaft->getMeshData()->rotateNormals(quarterTurn);
    replacePart(*this, shaft, newShaft);
    // The bound is computed once the points are in their final place; the tip below follows the
    // same order.
    shaft->updateModelBound();

    Handle<Pyramid> newTip(new Pyramid(getName() + "-tip", 2.0f * width, 0.5f * length));
    // The shift is half the shaft plus half the tip's height. For length 4 the tip is 2 high and
    // moves up by 2 + 1 = 3.
    newTip->getMeshData()->translatePoints(
        glm::vec3(0.0f, static_cast<float>(0.75 * static_cast<double>(length)), 0.0f));
    replacePart(*this, tip, newTip);
    tip->updateModelBound();
}

void Arrow::setColor(const ColorRGBA& color) {
    for (const Handle<Spatial>& child : getChildren()) {
        // Direct children that are not meshes are passed over, and their own children are not
        // searched.
        if (Mesh* mesh = child->asMesh()) mesh->setSolidColor(color);
    }
}

// The width follows from the length: 8 gives arrows of width 1, whose shafts have a radius of
// 0.75.
AxisRods::AxisRods(const std::string& name, float length, bool rightHanded)
    : Node(name), length(length), width(length * 0.125f), rightHanded(rightHanded) {
    updateGeometry();
}

AxisRods::~AxisRods() {
    zAxis = nullptr;
    yAxis = nullptr;
    xAxis = nullptr;
}

void AxisRods::setMaterial(const Handle<Material>& material, bool replace) {
    if (xAxis) xAxis->setMaterial(material, replace);
    if (yAxis) yAxis->setMaterial(material, replace);
    if (zAxis) zAxis->setMaterial(material, replace);
}

void AxisRods::updateGeometry() {
    // Each arrow is moved by half the length along the axis it points to.
    const float half = length / 2.0f;

    Handle<Arrow> x(new Arrow("_xAxis", length, width));
    x->setColor(X_COLOR);
    // Arrows are built along +Y; a turn of -90 degrees about Z brings that to +X. The Y arrow
    // needs no turn.
    x->setRotation(rotationFromAngles(0.0f, 0.0f, -90.0f * DEGREES_TO_RADIANS));
    x->setTranslation(glm::vec3(half, 0.0f, 0.0f));
    replacePart(*this, xAxis, x);

    Handle<Arrow> y(new Arrow("yAxis", length, width));
    y->setColor(Y_COLOR);
    y->setTranslation(glm::vec3(0.0f, half, 0.0f));
    replacePart(*this, yAxis, y);

    Handle<Arrow> z(new Arrow("zAxis", length, width));
    z->setColor(Z_COLOR);
    // The sign flips the turn and the shift together. With length 2, a right-handed set has its Z
    // arrow pointing to +Z at 1, a left-handed one to -Z at -1.
    const float sign = rightHanded ? 1.0f : -1.0f;
    z->setRotation(rotationFromAngles(sign * 90.0f * DEGREES_TO_RADIANS, 0.0f, 0.0f));
    z->setTranslation(glm::vec3(0.0f, 0.0f, sign * half));
    replacePart(*this, zAxis, z);
}

} // namespace eng
