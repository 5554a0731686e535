export default function VaultApp() {
  return <div className="app">CINDREL</div>;
}
