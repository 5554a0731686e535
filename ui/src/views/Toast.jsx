export default function Toast({ state, onFaded }) {
  const onTransitionEnd = (event) => {
    if (event.propertyName === 'opacity' && event.target === event.currentTarget) onFaded();
  };
  return (
    <div className={state.shown ? 'toast show' : 'toast'} role="status" aria-live="polite"
      onTransitionEnd={onTransitionEnd}>
      {state.message}
    </div>
  );
}
