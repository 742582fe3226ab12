#pragma once
// Object-file texts of a small skinned rig and its animations, shared by the model, library
// and performer tests.
#include <cmath>
#include <string>

namespace Vyx::Game::Test {

// A rig (root, hip and the bone named top, refname "spine") under an actor, in a scene whose
// timeline ends at end: the objects of a file, without its <kqx>.
inline std::string rigObjects(const std::string& top = "spine", const std::string& end = "2000000000")
{
    return R"(	<object refname="scene" type="kqSceneInfo" root="true">
		<var name="_name" value="start=0 end=)" + end + R"("/>
		<var name="_sceneGraph" ref="this.actor"/>
	</object>
	<object refname="rig" type="kqSkeleton2">
		<var name="_name" value="rig"/>
		<var name="_boneList" ref="this.bones"/>
		<var name="_inverseJointArray" count="2">
			<arrayitem value="1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-1,0,1"/>
			<arrayitem value="1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-2,0,1"/>
		</var>
	</object>
	<object refname="bones" type="kqSkeletonBoneList" count="3">
		<listitem ref="this.root"/><listitem ref="this.hip"/><listitem ref="this.spine"/>
	</object>
	<object refname="root" type="kqSkeletonBone"><var name="_name" value="root"/></object>
	<object refname="hip" type="kqSkeletonBone">
		<var name="_name" value="hip"/><var name="_parentIndex" value="0"/><var name="_blendMatrixIndex" value="0"/>
		<var name="_translation" value="0,1,0"/>
	</object>
	<object refname="spine" type="kqSkeletonBone">
		<var name="_name" value=")" + top + R"("/><var name="_parentIndex" value="1"/><var name="_blendMatrixIndex" value="1"/>
		<var name="_translation" value="0,1,0"/>
	</object>
	<object refname="actor" type="kqActor2">
		<var name="_name" value="actor"/>
		<var name="_animationSystem" ref="this.combiner"/>
	</object>
	<object refname="combiner" type="kqAnimationCombiner2">
		<var name="_name" value="combiner"/>
		<var name="_skeleton" ref="this.rig"/>
	</object>
)";
}

// That rig in a file, with a camera beside it aimed at the spine.
inline std::string rigFile()
{
    return "<kqx>\n" + rigObjects() +
           "\t<object refname=\"cam\" type=\"CameraInfo\" root=\"true\"><var name=\"_name\" value=\"cam1\"/>"
           "<var name=\"_target\" value=\"spine\"/></object>\n</kqx>\n";
}

// A keyframed track of an animation file: its times, translations and rotations by name.
inline std::string track(const char* ref, const char* bone, const char* moves, const char* turns)
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"kqTransformSequence2\">\n\t\t<var name=\"_name\" value=\"" +
           bone + "\"/><var name=\"_supportedTransforms\" value=\"3\"/><var name=\"_playMode\" value=\"0\"/>\n"
           "\t\t<var name=\"_duration\" value=\"1000\"/>\n\t\t<var name=\"_timeList\" ref=\"this.times\"/>"
           "<var name=\"_translationList\" ref=\"this." + moves + "\"/>\n\t\t<var name=\"_quaternionList\" ref=\"this." +
           turns + "\"/>\n\t</object>\n";
}

// An animation file: one info over a repeating animation of the spine turning by angle.
inline std::string animationFile(const char* name, float w)
{
    const std::string q = "0,0," + std::to_string(std::sqrt(1.0f - w * w)) + "," + std::to_string(w);
    return std::string(R"(<kqx>
	<object refname="info" type="AnimationInfo" root="true">
		<var name="_name" value=")") + name + R"("/>
		<var name="_actorAnimation" ref="this.anim"/>
	</object>
	<object refname="anim" type="kqAnimation2KeyframedRepeat">
		<var name="_name" value=")" + name + R"("/>
		<var name="_transformSourceList" ref="this.sources"/>
		<var name="_timeArray" count="2"><arrayitem value="0"/><arrayitem value="1000"/></var>
		<var name="_keyframeCount" value="2"/>
	</object>
	<object refname="sources" type="kqTransformSource2List" count="2">
		<listitem ref="this.hipTrack"/><listitem ref="this.spineTrack"/>
	</object>
)" + track("hipTrack", "hip", "hipMoves", "still") + track("spineTrack", "spine", "spineMoves", "turns") + R"(
	<object refname="times" type="kqIntList" count="2"><listitem value="0"/><listitem value="1000"/></object>
	<object refname="hipMoves" type="kqVec3fList" count="2"><listitem value="0,1,0"/><listitem value="0,1,0"/></object>
	<object refname="spineMoves" type="kqVec3fList" count="2"><listitem value="0,1,0"/><listitem value="0,1,0"/></object>
	<object refname="still" type="kqQuaternionfList" count="2"><listitem value="0,0,0,1"/><listitem value="0,0,0,1"/></object>
	<object refname="turns" type="kqQuaternionfList" count="2"><listitem value=")" + q + R"("/><listitem value=")" + q +
           R"("/></object>
</kqx>
)";
}

} // namespace Vyx::Game::Test
