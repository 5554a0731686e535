export default function Toast({ state }) {
  return (
    <div className={state.shown ? 'toast show' : 'toast'} role="status" aria-live="polite">
      {state.message}
    </div>
  );
}
