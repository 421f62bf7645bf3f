// The ionogram image on screen: zoom and pan of the image inside its SVG stage, and the mapping between screen and image pixels.
//
// The stage is an <svg> that fills its box; the image sits in a group moved
// by `translate(tx, ty) scale(s)`, so that an image pixel (x, y) shows at
// (tx + s x, ty + s y) in the stage's own pixels. Everything drawn over the
// image (grid, marks, points) is drawn in stage pixels, so that lines and
// marks keep their size at every zoom.

const MIN_SCALE = 0.05;
const MAX_SCALE = 40;

// A view of an image of the given size; `onChange` is called after every
// change of zoom or pan.
//   stage  the <svg> element; world  its <g> that holds the <image>
export function createView(stage, world, onChange) {
    const state = { scale: 1, tx: 0, ty: 0, width: 0, height: 0 };

    // Sets the group's transform from the state and tells the listener.
    function apply() {
        world.setAttribute("transform", `translate(${state.tx} ${state.ty}) scale(${state.scale})`);
        onChange();
    }

    // The stage's size in its own pixels.
    function stageSize() {
        const box = stage.getBoundingClientRect();
        return { width: box.width, height: box.height };
    }

    return {
        // The image's size in pixels (0 while none is open).
        get imageSize() {
            return { width: state.width, height: state.height };
        },
        get scale() {
            return state.scale;
        },

        // A new image of the given size, fitted to the stage.
        setImage(width, height) {
            state.width = width;
            state.height = height;
            this.fit();
        },

        // The whole image in the stage, centred.
        fit() {
            if (!state.width || !state.height) return;
            const size = stageSize();
            state.scale = clampScale(Math.min(size.width / state.width, size.height / state.height));
            state.tx = (size.width - state.scale * state.width) / 2;
            state.ty = (size.height - state.scale * state.height) / 2;
            apply();
        },

        // One image pixel to one screen pixel, about the stage's centre, on
        // whole pixels so that a pixel of the image is a pixel of the screen.
        actualSize() {
            const size = stageSize();
            this.zoomAbout(1 / state.scale, { x: size.width / 2, y: size.height / 2 });
            state.tx = Math.round(state.tx);
            state.ty = Math.round(state.ty);
            apply();
        },

        // Zooms by `factor` keeping the stage point `about` where it is;
        // without `about`, about the stage's centre.
        zoomAbout(factor, about) {
            const size = stageSize();
            const centre = about ?? { x: size.width / 2, y: size.height / 2 };
            const scale = clampScale(state.scale * factor);
            const applied = scale / state.scale;
            state.tx = centre.x - (centre.x - state.tx) * applied;
            state.ty = centre.y - (centre.y - state.ty) * applied;
            state.scale = scale;
            apply();
        },

        // Moves the image by (dx, dy) stage pixels.
        panBy(dx, dy) {
            state.tx += dx;
            state.ty += dy;
            apply();
        },

        // The stage point {x, y} of a pointer event's client coordinates.
        stagePoint(clientX, clientY) {
            const box = stage.getBoundingClientRect();
            return { x: clientX - box.left, y: clientY - box.top };
        },

        // The image pixel {x, y} under a stage point.
        toImage(point) {
            return { x: (point.x - state.tx) / state.scale, y: (point.y - state.ty) / state.scale };
        },

        // The stage point of an image pixel.
        toStage(point) {
            return { x: state.tx + state.scale * point.x, y: state.ty + state.scale * point.y };
        },
    };
}

// A scale kept within the zoom's limits.
function clampScale(scale) {
    return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}
