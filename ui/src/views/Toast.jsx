export default function Toast({ state, onFaded }) {
  // Only the end of a fade that left the pill invisible: the fade-in's end can arrive late (a page that drew
  // no frames for a while delivers it when it draws again), in the middle of the fade-out.
  const onTransitionEnd = (event) => {
    const el = event.currentTarget;
    if (event.propertyName === 'opacity' && event.target === el && Number(getComputedStyle(el).opacity) === 0) {
      onFaded();
    }
  };
  return (
    <div className={state.shown ? 'toast show' : 'toast'} role="status" aria-live="polite"
      onTransitionEnd={onTransitionEnd}>
      {state.message}
    </div>
  );
}
