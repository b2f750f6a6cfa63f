// The visitor through which every walker of a level's element tree sees the elements: the loading
// passes of the level data, the scene builder and the level builder.
//
// A walk follows one protocol (LevelData::walk): begin(levelData); only when it answers true, the
// root's accept, then end(levelData). The root's accept calls enterRoot, then the navigation,
// obstruction and dependents elements, then every scene element in document order, then
// leaveRoot. So in every pass the navigation model comes before the obstruction model, and both
// before any model, prop or other scene element.
#ifndef LEVELSERVER_LEVELDATA_LEVELDATAVISITOR_H
#define LEVELSERVER_LEVELDATA_LEVELDATAVISITOR_H

namespace LevelServer {

class AccessPointElement;
class DependentsElement;
class LevelData;
class ModelElement;
class MonsterElement;
class NavigationElement;
class ObstructionElement;
class PathElement;
class PropElement;
class RootElement;
class SceneElement;
class ScriptInstanceElement;
class ShapeElement;

// Not reference-counted: whoever walks the tree makes the visitor on its stack. Every default
// does nothing; begin answers true.
class LevelDataVisitor {
public:
    virtual ~LevelDataVisitor() {}

    virtual void enterRoot(RootElement&) {}
    virtual bool begin(LevelData&) { return true; }
    virtual void leaveRoot(RootElement&) {}
    virtual void end(LevelData&) {}
    virtual void visit(AccessPointElement&) {}
    virtual void visit(ModelElement&) {}
    virtual void visit(MonsterElement&) {}
    virtual void visit(PropElement&) {}
    virtual void visit(PathElement&) {}
    // Also for scene elements whose class has no overload of its own (scriptable elements).
    virtual void visit(SceneElement&) {}
    virtual void visit(ScriptInstanceElement&) {}
    virtual void visit(ShapeElement&) {}
    virtual void visit(ObstructionElement&) {}
    virtual void visit(NavigationElement&) {}
    virtual void visit(DependentsElement&) {}
};

} // namespace LevelServer

#endif
