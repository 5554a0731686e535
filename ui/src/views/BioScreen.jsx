import { ScannerPrint } from './Icons.jsx';

/** A visual demonstration only: the scanner still checks the master password typed before. */
export default function BioScreen({ hidden, scanning, status, onScan, onBack }) {
  return (
    <div className={hidden ? 'page bio-page hidden' : 'page bio-page'} inert={hidden}>
      <div className="pg-title">BIO AUTH</div>
      <div className="pg-sub">这是一个视觉演示入口，仍会使用你输入的主密码进行校验</div>
      <button type="button" className="bio-scanner" onClick={onScan} aria-label="指纹识别">
        <span className="bio-line" />
        <span className="bc btl" />
        <span className="bc btr" />
        <span className="bc bbl" />
        <span className="bc bbr" />
        <ScannerPrint />
      </button>
      <div className="bio-status">{scanning ? '识别中...' : status}</div>
      <button type="button" className="bio-back" onClick={onBack}>返回密码输入</button>
    </div>
  );
}
